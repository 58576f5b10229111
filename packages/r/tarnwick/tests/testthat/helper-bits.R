# Results are compared as bit patterns, 16 hex digits each: == and identical()
# call -0 equal to 0, and == calls a NaN unequal to itself.
patterns_of <- function(values) {
  bytes <- writeBin(as.double(values), raw(), size = 8, endian = "big")
  apply(matrix(sprintf("%02x", as.integer(bytes)), nrow = 8), 2, paste, collapse = "")
}

doubles_from_patterns <- function(patterns) {
  digits <- paste(patterns, collapse = "")
  starts <- seq(1, nchar(digits), by = 2)
  bytes <- as.raw(strtoi(substring(digits, starts, starts + 1), 16L))
  readBin(bytes, "double", n = length(patterns), size = 8, endian = "big")
}

# The cases tarnwick-host-cases writes, one per line: n, then x, p[1..n],
# w[1..n] and the library's result, as patterns. The build's test names the
# file in TARNWICK_HOST_CASES.
read_host_cases <- function(path) {
  lapply(readLines(path), function(line) {
    fields <- strsplit(line, " ", fixed = TRUE)[[1]]
    n <- as.integer(fields[1])
    values <- doubles_from_patterns(fields[-1])
    list(line = line, x = values[1], p = values[seq_len(n) + 1], w = values[seq_len(n) + 1 + n],
         expected = tolower(fields[length(fields)]))
  })
}

# The largest double below x, by stepping its bit pattern: the magnitude down
# for x > 0, up for x < 0 (little-endian bytes, carrying).
double_below <- function(x) {
  if (x == 0) return(-2^-1074)
  bytes <- as.integer(writeBin(x, raw(), size = 8, endian = "little"))
  step <- if (x > 0) -1L else 1L
  for (i in seq_along(bytes)) {
    bytes[i] <- bytes[i] + step
    if (bytes[i] >= 0L && bytes[i] <= 255L) break
    bytes[i] <- bytes[i] %% 256L
  }
  readBin(as.raw(bytes), "double", size = 8, endian = "little")
}
