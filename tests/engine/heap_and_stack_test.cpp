// The memory budgets of an evaluation, held on inputs that reach every
// strategy of the engine: no heap allocation at all; at most 64 KiB of stack
// for any count up to 24 and 256 KiB for any other, beyond which only the
// lattice programme's grown row, the step rows and a walk's levels above
// 800 take stack, at the rates README states, and no call overflows a
// default 8 MiB thread stack.
//
// This executable replaces malloc and its relatives, and measures stacks by
// painting them. Both lose their meaning under a sanitizer, which owns malloc
// and enlarges frames; the build leaves the executable out there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARNWICK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TARNWICK_SANITIZED 1
#endif
#endif
#if defined(TARNWICK_SANITIZED)
#error "no heap or stack budget can be measured under a sanitizer; the build leaves this file out"
#endif

#include "oracle/literal_recursion.h"
#include "oracle/random_cases.h"
#include "support/moments.h"
#include "support/same_bits.h"
#include "support/thread_with_stack.h"
#include "support/wide_lattice_window.h"

#include <tarnwick.h>

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// The heap, interposed. The executable's definitions take precedence over
// glibc's for every object of the process, the library included; each one
// counts the call if the calling thread is watching and forwards to glibc's
// own allocator. operator new and the rest of libstdc++ end in these.

namespace {

thread_local bool watching_heap = false;
thread_local long heap_calls_seen = 0;

void note_heap_call() noexcept {
    if (watching_heap) ++heap_calls_seen;
}

}  // namespace

extern "C" {

void* __libc_malloc(std::size_t size) noexcept;
void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
void* __libc_realloc(void* block, std::size_t size) noexcept;
void __libc_free(void* block) noexcept;
void* __libc_memalign(std::size_t alignment, std::size_t size) noexcept;
void* __libc_valloc(std::size_t size) noexcept;
void* __libc_pvalloc(std::size_t size) noexcept;

void* malloc(std::size_t size) noexcept {
    note_heap_call();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    note_heap_call();
    return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) noexcept {
    note_heap_call();
    return __libc_realloc(block, size);
}

void free(void* block) noexcept {
    note_heap_call();
    __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
    note_heap_call();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    note_heap_call();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) noexcept {
    note_heap_call();
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* const aligned = __libc_memalign(alignment, size);
    if (aligned == nullptr) return ENOMEM;
    *block = aligned;
    return 0;
}

void* valloc(std::size_t size) noexcept {
    note_heap_call();
    return __libc_valloc(size);
}

void* pvalloc(std::size_t size) noexcept {
    note_heap_call();
    return __libc_pvalloc(size);
}

}  // extern "C"

namespace tarnwick::test {
namespace {

// Heap calls made by this thread while running body.
template <class Body>
long heap_calls_during(Body&& body) {
    heap_calls_seen = 0;
    watching_heap = true;
    body();
    watching_heap = false;
    return heap_calls_seen;
}

// ---------------------------------------------------------------------------
// The inputs, by the path they take through the engine.

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Inputs {
    std::string family;
    int n;
    double x;
    std::vector<double> p, w;
};

std::string describe(const Inputs& in) {
    return in.family + ", n = " + std::to_string(in.n) + ", x = " + hex(in.x);
}

// Strictly inside (0, 1), so that no subtree collapses to a constant.
std::vector<double> probabilities(int n) {
    std::mt19937_64 rng(0x7072'6f62'0000'0000u + static_cast<std::uint64_t>(n));
    std::uniform_real_distribution<double> inside(0.05, 0.95);
    std::vector<double> p(static_cast<std::size_t>(n));
    for (double& q : p) q = inside(rng);
    return p;
}

// Random reals: in practice all 2^n subset sums distinct, so the step table
// doubles with every count until it is full.
std::vector<double> real_weights(int n) {
    std::mt19937_64 rng(0x7765'6967'0000'0000u + static_cast<std::uint64_t>(n));
    std::uniform_real_distribution<double> spread(0.5, 3);
    std::vector<double> w(static_cast<std::size_t>(n));
    for (double& v : w) v = spread(rng);
    return w;
}

Inputs with_weights(std::string family, std::vector<double> w, double x) {
    const int n = static_cast<int>(w.size());
    return {std::move(family), n, x, probabilities(n), std::move(w)};
}

// Every threshold stays an integer: the lattice programme, one row per count.
Inputs binomial(int n) {
    return with_weights("binomial lattice", std::vector<double>(static_cast<std::size_t>(n), 1.0), n / 2.0);
}

Inputs weights_one_to_five(int n) {
    std::vector<double> w(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) w[static_cast<std::size_t>(i)] = 1 + i % 5;
    const double x = 0.5 * total_of(w);
    return with_weights("lattice of weights 1..5", std::move(w), x);
}

// 0.1 is a dyadic rational too fine for a lattice within 2^53; the thresholds
// round, and the step table holds the whole distribution.
Inputs tenths(int n) {
    return with_weights("equal weights 0.1", std::vector<double>(static_cast<std::size_t>(n), 0.1), n * 0.05);
}

// Real weights at a threshold chosen from their total.
Inputs real(int n, const char* where, double (*threshold)(double total)) {
    std::vector<double> w = real_weights(n);
    const double x = threshold(total_of(w));
    return with_weights(std::string("real weights, ") + where, std::move(w), x);
}

// A full step table (count 11) and the walk above it: near a tail most
// subtrees are uniform, yet the path that leaves every variable out goes
// all the way down to the table, one frame per level.
Inputs walk_near_zero(int n) { return real(n, "x just above 0 (table and walk)", [](double) { return 2.0; }); }
Inputs walk_near_total(int n) {
    return real(n, "x just below the total (table and walk)", [](double s) { return s - 2; });
}
Inputs walk_centre(int n) { return real(n, "x at the centre (table and walk)", [](double s) { return s / 2; }); }
// Decided at the root by the uniform-subtree test, or by the NaN chain.
Inputs below_every_leaf(int n) { return real(n, "x below 0", [](double) { return -1.0; }); }
Inputs above_every_leaf(int n) { return real(n, "x above the total", [](double s) { return s + 1; }); }
Inputs infinite_threshold(int n) { return real(n, "x = +inf", [](double) { return kInf; }); }
Inputs nan_threshold(int n) { return real(n, "x = NaN", [](double) { return kNaN; }); }

// One infinite weight among real ones: step rows of the finite thresholds
// beside the values at the non-finite ones, or every leaf where those do
// not fit.
Inputs infinite_weight(int n) {
    std::vector<double> w = real_weights(n);
    const double x = total_of(w) / 2;
    w[static_cast<std::size_t>(n / 2)] = kInf;
    return with_weights("one weight +inf", std::move(w), x);
}

// The same weight among weights 1: rows as wide as the binomial's window.
Inputs binomial_but_one_infinite(int n) {
    std::vector<double> w(static_cast<std::size_t>(n), 1.0);
    w[static_cast<std::size_t>(n / 2)] = kInf;
    return with_weights("binomial but one weight +inf", std::move(w), n / 4.0);
}

// Weights k/10 round on every path: step rows, as wide as the live window.
Inputs tenths_of_one_to_ten(int n) {
    std::vector<double> w(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) w[static_cast<std::size_t>(i)] = (1 + i % 10) / 10.0;
    const double x = std::floor(5 * total_of(w)) / 10 + 0.05;
    return with_weights("weights k/10 (step rows)", std::move(w), x);
}

// Distinct real weights below weights 1: the walk's paths meet again and
// again, more often than its cache holds; the sets of thresholds it would
// reach hold each once.
Inputs reals_below_ones(int n) {
    std::vector<double> w = real_weights(14);
    w.resize(static_cast<std::size_t>(n), 1.0);
    const double x = 12.25 + (n - 14) / 2;
    return with_weights("real weights below weights 1 (reachable thresholds)", std::move(w), x);
}

// A Poisson binomial under one outlier at the top: split off, one uniform
// subtree and one lattice below it.
Inputs outlier_at_the_top(int n) {
    std::vector<double> w(static_cast<std::size_t>(n), 1.0);
    w.back() = 1e6;
    const double x = std::floor(n / 2.0) + 1e6;
    return with_weights("binomial under an outlier at the top", std::move(w), x);
}

// A full table of the first 14 variables, then `above` variables of weight
// -10^6: present, a subtree's every leaf is in the top class, absent, the
// walk goes one level down, so it reaches the table through every level.
// Deeper than the walk goes, the same call takes step rows.
Inputs deep_walk(int above) {
    std::vector<double> w = real_weights(14);
    const double x = total_of(w) / 2;
    w.insert(w.end(), static_cast<std::size_t>(above), -1e6);
    return with_weights("walk " + std::to_string(above) + " levels deep", std::move(w), x);
}

// 64 weights of 93 at the centre: a lattice window of 3069 points.
Inputs widest_lattice() {
    return with_weights("lattice at its widest window", std::vector<double>(64, 93.0), 2976);
}

// The special-value-rich generator's cases, all dense at n <= 16.
std::vector<Inputs> special_values() {
    CaseGenerator generator(0x6275'6467'6574'7301);
    std::vector<Inputs> cases;
    for (int i = 0; i < 200; ++i) {
        Case c = generator.next(16);
        cases.push_back({"special values (dense enumeration)", c.n, c.x, std::move(c.p), std::move(c.w)});
    }
    return cases;
}

// Every strategy, at its deepest for counts up to 64, and the lattices
// and equal weights at the larger counts.
std::vector<Inputs> every_strategy() {
    std::vector<Inputs> cases = special_values();
    cases.push_back({"no variables", 0, 0.5, {}, {}});
    cases.push_back({"negative count", -1, 0.5, {}, {}});
    for (int n : {12, 20}) cases.push_back(infinite_weight(n));
    for (int n : {30, 1000}) cases.push_back(binomial_but_one_infinite(n));
    for (int n : {30, 100}) cases.push_back(tenths_of_one_to_ten(n));
    for (int n : {30, 1000}) cases.push_back(outlier_at_the_top(n));
    for (int n : {17, 20, 30}) cases.push_back(walk_centre(n));
    for (int n : {20, 40, 64}) {
        cases.push_back(walk_near_zero(n));
        cases.push_back(walk_near_total(n));
    }
    for (int n : {60, 64, 200, 1000}) {
        cases.push_back(binomial(n));
        cases.push_back(weights_one_to_five(n));
    }
    cases.push_back(widest_lattice());
    cases.push_back(tenths(64));
    cases.push_back(tenths(200));
    for (int n : {20, 64, 1000}) {
        cases.push_back(below_every_leaf(n));
        cases.push_back(above_every_leaf(n));
        cases.push_back(infinite_threshold(n));
        cases.push_back(nan_threshold(n));
    }
    return cases;
}

const double* data_or_null(const std::vector<double>& v) { return v.empty() ? nullptr : v.data(); }

double evaluate(const Inputs& in) { return subr(in.n, in.x, data_or_null(in.p), data_or_null(in.w)); }

// ---------------------------------------------------------------------------
// Heap.

// Without this, a build in which the replacement is not the one called
// would pass every other heap test.
TEST(HeapBudget, ReplacementSeesTheCallsOfAWatchingThread) {
    void* (*volatile allocate)(std::size_t) = &std::malloc;
    void (*volatile release)(void*) = &std::free;
    EXPECT_EQ(heap_calls_during([&] { release(allocate(24)); }), 2);
    // Called from libstdc++, not from this executable: the replacement is
    // the one every shared object binds to, the library included.
    EXPECT_EQ(heap_calls_during([] { ::operator delete(::operator new(24)); }), 2);
}

TEST(HeapBudget, NeitherEntryAllocates) {
    for (const Inputs& in : every_strategy()) {
        const double* const p = data_or_null(in.p);
        const double* const w = data_or_null(in.w);
        EXPECT_EQ(heap_calls_during([&] { subr(in.n, in.x, p, w); }), 0) << "subr, " << describe(in);
        double out;
        EXPECT_EQ(heap_calls_during([&] { cdf(&in.n, &in.x, p, w, &out); }), 0) << "cdf, " << describe(in);
    }
}

// ---------------------------------------------------------------------------
// Stack, measured: the body runs on a thread whose stack is a buffer of ours,
// with an inaccessible page below it so that an overflow faults instead of
// writing over the heap. Once the thread runs, everything below its entry
// frame (less a margin for the painter's own frame) is painted; the deepest
// word that no longer holds the paint bounds what the body used. Start-up
// writes above the entry frame, so it is not counted; a body that stays
// within the margin reads as the margin.

constexpr std::size_t kMeasuredStack = 1024 * 1024;  // room to measure well past the budget
constexpr std::size_t kPainterMargin = 1024;
constexpr std::uint64_t kPaint = 0x5441'524e'5749'434bu;

struct Measurement {
    std::uint64_t* bottom;
    const std::function<void()>* body;
    std::size_t bytes_used;
};

__attribute__((noinline)) void paint(std::uint64_t* from, std::uint64_t* to) {
    for (std::uint64_t* word = from; word < to; ++word) *word = kPaint;
}

std::uint64_t* deepest_changed(std::uint64_t* from, std::uint64_t* to) {
    std::uint64_t* word = from;
    while (word < to && *word == kPaint) ++word;
    return word;
}

void* measure_on_this_thread(void* argument) {
    Measurement& m = *static_cast<Measurement*>(argument);
    auto* const entry = static_cast<unsigned char*>(__builtin_frame_address(0));
    auto* const painted_end = reinterpret_cast<std::uint64_t*>(
        reinterpret_cast<std::uintptr_t>(entry - kPainterMargin) & ~std::uintptr_t{7});
    paint(m.bottom, painted_end);
    (*m.body)();
    const auto* const deepest = reinterpret_cast<unsigned char*>(deepest_changed(m.bottom, painted_end));
    m.bytes_used = static_cast<std::size_t>(entry - deepest);
    return nullptr;
}

class PaintedStack {
public:
    explicit PaintedStack(std::size_t size = kMeasuredStack) : size_(size) {
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void* const mapped = mmap(nullptr, page_ + size_, PROT_READ | PROT_WRITE,
                                  MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (mapped == MAP_FAILED) return;
        region_ = static_cast<unsigned char*>(mapped);
        if (mprotect(region_, page_, PROT_NONE) != 0) {
            munmap(region_, page_ + size_);
            region_ = nullptr;
        }
    }
    ~PaintedStack() {
        if (region_ != nullptr) munmap(region_, page_ + size_);
    }
    PaintedStack(const PaintedStack&) = delete;
    PaintedStack& operator=(const PaintedStack&) = delete;

    bool usable() const { return region_ != nullptr; }

    // Bytes of stack the body used below the entry frame of its thread.
    std::size_t bytes_used_by(const std::function<void()>& body) {
        Measurement m{reinterpret_cast<std::uint64_t*>(region_ + page_), &body, 0};
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstack(&attributes, region_ + page_, size_);
        pthread_t thread;
        const int created = pthread_create(&thread, &attributes, &measure_on_this_thread, &m);
        pthread_attr_destroy(&attributes);
        EXPECT_EQ(created, 0) << "pthread_create on a painted stack";
        if (created == 0) pthread_join(thread, nullptr);
        return m.bytes_used;
    }

private:
    std::size_t size_;
    std::size_t page_ = 0;
    unsigned char* region_ = nullptr;
};

// A body of known depth, so that a measurement that sees nothing (paint not
// applied, scan in the wrong direction) cannot pass for a small stack.
__attribute__((noinline)) void fill_stack_array(std::size_t bytes) {
    volatile unsigned char* const block = static_cast<unsigned char*>(__builtin_alloca(bytes));
    for (std::size_t i = 0; i < bytes; ++i) block[i] = static_cast<unsigned char>(i);
}

TEST(StackBudget, MeasurementSeesAKnownDepth) {
    PaintedStack stack;
    ASSERT_TRUE(stack.usable());
    constexpr std::size_t kKnown = 40 * 1024;
    const std::size_t used = stack.bytes_used_by([] { fill_stack_array(kKnown); });
    EXPECT_GE(used, kKnown);
    EXPECT_LE(used, kKnown + 2 * kPainterMargin);
}

// The stack one call used, with its result checked against the same call
// made on the main thread (which also binds every symbol the call needs, so
// that lazy binding's frames stay out of the measurement).
std::size_t stack_used_by(PaintedStack& stack, const Inputs& in) {
    const double expected = evaluate(in);
    double result = 0;
    const std::size_t used = stack.bytes_used_by([&] { result = evaluate(in); });
    EXPECT_TRUE(same_bits(result, expected)) << describe(in);
    return used;
}

constexpr std::size_t kSmallCountBudget = 64 * 1024;
constexpr int kSmallCount = 24;
constexpr std::size_t kCallBudget = 256 * 1024;
#if defined(__s390x__)
// An s390x frame starts with a 160-byte register save area: fewer levels
// of the walk fit, each costs more.
constexpr int kWalkLevelsInBudget = 500;
constexpr std::size_t kWalkLevelBytes = 288;
#else
constexpr int kWalkLevelsInBudget = 800;
constexpr std::size_t kWalkLevelBytes = 160;
#endif

TEST(StackBudget, AtMost64KiBForCountsUpTo24) {
    PaintedStack stack;
    ASSERT_TRUE(stack.usable());
    for (const Inputs& in : every_strategy()) {
        if (in.n > kSmallCount) continue;
        const std::size_t used = stack_used_by(stack, in);
        EXPECT_LE(used, kSmallCountBudget) << describe(in) << ": " << used << " bytes of stack";
    }
}

// Walks as deep as the old level cap and one past it, and as deep as the
// budget holds.
TEST(StackBudget, AtMost256KiBForEveryOtherCall) {
    PaintedStack stack;
    ASSERT_TRUE(stack.usable());
    std::vector<Inputs> cases = every_strategy();
    for (int above : {64, 65, kWalkLevelsInBudget}) cases.push_back(deep_walk(above));
    for (const Inputs& in : cases) {
        const std::size_t used = stack_used_by(stack, in);
        EXPECT_LE(used, kCallBudget) << describe(in) << ": " << used << " bytes of stack";
    }
}

// Past the budget, lattice rows grown to a live window of W points cost at
// most 16 W bytes when grown once, 32 W when grown in stages, and a walk at
// most kWalkLevelBytes a level above
// kWalkLevelsInBudget, up to its deepest; a call one level deeper takes
// step rows, within their 4 MiB.
constexpr int kDeepestWalk = 1 << 13;
constexpr std::size_t kStepRowsMost = 4u << 20;
constexpr std::size_t kReachableRowsMost = 2u << 20;

TEST(StackBudget, GrownRowsAndDeepWalksTakeStackAtTheirRates) {
    PaintedStack stack(8u << 20);
    ASSERT_TRUE(stack.usable());
    constexpr std::int64_t kWidth = 40000;
    const WideLatticeWindow window(kSmallCount + 3, kWidth);
    const Inputs wide{"lattice window of 40000 points", kSmallCount + 3, window.x, window.p, window.w};
    EXPECT_LE(stack_used_by(stack, wide), kCallBudget + 16 * static_cast<std::size_t>(kWidth));
    const WideningLatticeWindow widening(kSmallCount + 3);
    const Inputs staged{"lattice window widening twice", kSmallCount + 3, widening.x, widening.p, widening.w};
    EXPECT_LE(stack_used_by(stack, staged), kCallBudget + 32 * static_cast<std::size_t>(WideningLatticeWindow::kWidest));
    // The table holds 11 of the first 14 variables: the walk is `above` + 3 deep.
    for (int deep : {3000, kDeepestWalk}) {
        const Inputs in = deep_walk(deep - 3);
        EXPECT_LE(stack_used_by(stack, in),
                  kCallBudget + kWalkLevelBytes * static_cast<std::size_t>(deep - kWalkLevelsInBudget))
            << describe(in);
    }
    const Inputs past = deep_walk(kDeepestWalk - 2);
    EXPECT_LE(stack_used_by(stack, past), kCallBudget + kStepRowsMost) << describe(past);
    for (int n : {kSmallCount + 1, 100, 220}) {
        const Inputs in = reals_below_ones(n);
        EXPECT_LE(stack_used_by(stack, in), kCallBudget + kReachableRowsMost + kWalkLevelBytes * static_cast<std::size_t>(n))
            << describe(in);
    }
}

// The deep walk's value: below the table's variables, each level's present
// child has every leaf at 1 (its threshold is 10^6 above the absent one's),
// so the root is the chain of nodes over the absent child and the chain of
// 1 of the count below.
double deep_walk_reference(const Inputs& in) {
    using namespace written_order;
    const auto node = [](double q, double a, double b) { return add(multiply(subtract(1, q), a), multiply(q, b)); };
    double ones = 1;
    for (int k = 2; k <= 14; ++k) ones = node(in.p[static_cast<std::size_t>(k - 1)], ones, ones);
    double value = literal_recursion(14, in.x, in.p.data(), in.w.data());
    for (int k = 15; k <= in.n; ++k) {
        const double q = in.p[static_cast<std::size_t>(k - 1)];
        value = node(q, value, ones);
        ones = node(q, ones, ones);
    }
    return value;
}

TEST(StackBudget, TheDeepestWalkAndOneLevelMoreGiveTheRecursionsBits) {
    for (int deep : {kDeepestWalk, kDeepestWalk + 1}) {
        const Inputs in = deep_walk(deep - 3);
        EXPECT_TRUE(same_bits(evaluate(in), deep_walk_reference(in))) << describe(in);
    }
}

// A call given too little stack must fault at the guard page, not write past
// it: in a child process, a thread whose 256 KiB stack has a guard page
// below it and a painted region below that makes a call that needs some
// 640 KiB. Its fault is caught on an alternate stack, which reports whether
// the paint below the guard page survived.
constexpr std::size_t kShortStack = 256 * 1024;
constexpr std::size_t kBelowGuard = 1024 * 1024;
std::uint64_t* below_guard = nullptr;

extern "C" void report_fault(int) {
    std::uint64_t* const end = below_guard + kBelowGuard / sizeof(std::uint64_t);
    _exit(deepest_changed(below_guard, end) == end ? 0 : 1);
}

// The alternate stack is the faulting thread's own: without it the kernel
// would write the signal frame below the guard page itself.
void* evaluate_wide_window(void*) {
    static unsigned char handler_stack[64 * 1024];
    stack_t alternate{};
    alternate.ss_sp = handler_stack;
    alternate.ss_size = sizeof handler_stack;
    if (sigaltstack(&alternate, nullptr) != 0) _exit(2);
    const WideLatticeWindow window(kSmallCount + 3, 40000);
    subr(kSmallCount + 3, window.x, window.p.data(), window.w.data());
    return nullptr;
}

[[noreturn]] void overflow_a_short_stack() {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    auto* const region = static_cast<unsigned char*>(mmap(nullptr, kBelowGuard + page + kShortStack,
                                                          PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (region == MAP_FAILED || mprotect(region + kBelowGuard, page, PROT_NONE) != 0) _exit(2);
    below_guard = reinterpret_cast<std::uint64_t*>(region);
    paint(below_guard, below_guard + kBelowGuard / sizeof(std::uint64_t));
    struct sigaction on_fault {};
    on_fault.sa_handler = report_fault;
    on_fault.sa_flags = SA_ONSTACK;
    if (sigaction(SIGSEGV, &on_fault, nullptr) != 0) _exit(2);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, region + kBelowGuard + page, kShortStack);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, &evaluate_wide_window, nullptr) != 0) _exit(2);
    pthread_join(thread, nullptr);
    _exit(3);  // returned: the call did not need the stack it was meant to
}

TEST(StackBudget, TooLittleStackFaultsAtTheGuardPage) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) overflow_a_short_stack();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrote past the guard page, 2: set-up failed, 3: ran past it unfaulted";
}

// ---------------------------------------------------------------------------
// Stack, 8 MiB (a default thread's): the deepest and widest calls, 1.5 * 10^5
// variables under an outlier among them, run there with the main thread's
// bits.
TEST(StackBudget, DeepAndWideCallsRunOnADefaultThread) {
    std::vector<Inputs> cases = {outlier_at_the_top(150000), tenths_of_one_to_ten(100), deep_walk(kDeepestWalk - 3),
                                 deep_walk(kDeepestWalk - 2), binomial_but_one_infinite(2000)};
    std::vector<double> results(cases.size());
    ASSERT_TRUE(run_with_stack(8u << 20, [&] {
        for (std::size_t i = 0; i < cases.size(); ++i) results[i] = evaluate(cases[i]);
    }));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_TRUE(same_bits(results[i], evaluate(cases[i]))) << describe(cases[i]);
    }
}

// ---------------------------------------------------------------------------
// Stack, 256 KiB: every count up to 1000 of the families that finish quickly,
// on a thread of that stack size. An overflow would crash the executable;
// the results must be the main thread's bits.

constexpr std::size_t kSmallThreadStack = 256 * 1024;
constexpr int kLargestCount = 1000;

TEST(StackBudget, EveryCountUpTo1000RunsOnA256KiBThread) {
    for (Inputs (*family)(int) : {binomial, weights_one_to_five, tenths, below_every_leaf, above_every_leaf,
                                  infinite_threshold, nan_threshold}) {
        std::vector<Inputs> cases;
        for (int n = 1; n <= kLargestCount; ++n) cases.push_back(family(n));
        std::vector<double> results(cases.size());
        ASSERT_TRUE(run_with_stack(kSmallThreadStack, [&] {
            for (std::size_t i = 0; i < cases.size(); ++i) results[i] = evaluate(cases[i]);
        }));
        for (std::size_t i = 0; i < cases.size(); ++i) {
            EXPECT_TRUE(same_bits(results[i], evaluate(cases[i]))) << describe(cases[i]);
        }
    }
}

}  // namespace
}  // namespace tarnwick::test
