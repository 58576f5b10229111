library(testthat)
library(tarnwick)

test_check("tarnwick")
