/*
 * Rewrites shadings that are drawn through a function in a colour space other than plain DeviceRGB
 * or DeviceGray as DeviceRGB shadings. The document's objects are walked; for a shading, a
 * ColourSpace and a tree of Function objects are built from its dictionary, the function is
 * sampled through the colour space on a regular grid, and the table of sRGB bytes becomes the
 * shading's new function. The dictionary is touched only after the sampling has succeeded, so a
 * shading that cannot be evaluated stays as it was. Limits on nesting, functions, tables and
 * program steps bound the work, and the step count is shared by the whole document.
 */
#include "convert/Shadings.h"

#include "convert/PdfQueries.h"

#include <lcms2.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace convert {

namespace {

using Values = std::vector<double>;

// What a hostile file may ask of the evaluation: nesting, a sampled function's table, a
// calculator's program and its stack.
constexpr int kMostNesting = 8;
// Functions made for one shading, its colour space's included: a stitching function may name
// one object many times over, at each level.
constexpr int kMostFunctions = 256;
// 4,194,304 sample values with the outputs counted in; at 32 bits a value that is a table of 16
// MiB.
constexpr double kMostTableEntries = 1 << 22;
// Counted over nested procedures together, one for each turn of the parser's loop, so a
// white-space character counts as well as a word.
constexpr std::size_t kMostProgramItems = 4096;
constexpr std::size_t kMostStack = 100;
// For one evaluation of a program, the branches it enters included.
constexpr int kMostSteps = 2000;
// Shadings looked at in one document: thousands of pages' worth, and no more than a second or
// two of sampling however costly each function is.
constexpr int kMostShadings = 2000;
// Calculator steps in one document, about a second's worth: past them, the shadings left are
// Ghostscript's to draw as it does.
constexpr long long kMostDocumentSteps = 20'000'000;

// The samples of the sRGB function that stands in for a shading's: enough for a smooth
// gradient at 8 bits, a few hundred bytes compressed.
constexpr int kSamplesOneInput = 256;
// Along each of the two inputs, so 32 × 32 = 1024 points are evaluated, against 256 for one input.
constexpr int kSamplesTwoInputs = 32;

// The calculator's sin, cos and atan work in degrees. (No std::numbers: with qpdf's headers
// this file is built as C++17 where clang builds it.)
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180;

// Null for anything but an array made up of numbers; an empty array gives an empty list. Callers
// that add value_or therefore treat a malformed optional entry like a missing one.
std::optional<Values> numbers(QPDFObjectHandle array)
{
    if (!array.isArray())
        return std::nullopt;
    Values v;
    for (QPDFObjectHandle item : array.aitems()) {
        if (!item.isNumber())
            return std::nullopt;
        v.push_back(item.getNumericValue());
    }
    return v;
}

// An object's keys: a dictionary's own, a stream's dictionary's.
QPDFObjectHandle keys(QPDFObjectHandle o)
{
    return o.isStream() ? o.getDict() : o;
}

// The bounds may come in either order: 12 between 10 and 0 gives 10. NaN becomes `low`, so that
// what is later turned into an index or a byte is a number.
double clamped(double v, double low, double high)
{
    return std::isnan(v) ? low : std::min(std::max(v, std::min(low, high)), std::max(low, high));
}

// Maps x from x0..x1 to y0..y1 without clamping: 5 in 0..10 onto 0..1 gives 0.5. An interval of no
// width answers y0 instead of dividing by zero.
double interpolated(double x, double x0, double x1, double y0, double y1)
{
    return x1 == x0 ? y0 : y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

// A PDF function ready to be evaluated. Callers use operator(), which checks the number of inputs,
// clamps them to the domain and clamps the results to the range, so that evaluate() in the derived
// classes gets inputs inside the domain. Null means that the function has no usable value there,
// and it passes up through functions that call others.
class Function
{
public:
    virtual ~Function() = default;
    int inputs() const { return int(domain.size() / 2); }
    // The range decides when there is one, two numbers for each output: six numbers mean three
    // outputs, whatever outputCount holds. Kinds that may lack a range must set outputCount.
    int outputs() const { return range.empty() ? outputCount : int(range.size() / 2); }

    std::optional<Values> operator()(Values in) const
    {
        if (int(in.size()) != inputs())
            return std::nullopt;
        for (std::size_t i = 0; i < in.size(); ++i)
            in[i] = clamped(in[i], domain[2 * i], domain[2 * i + 1]);
        std::optional<Values> out = evaluate(in);
        // The count has to agree with the range before the loop below indexes one by the other.
        if (!out || (!range.empty() && int(out->size()) != outputs()))
            return std::nullopt;
        for (std::size_t j = 0; j < out->size() && !range.empty(); ++j)
            (*out)[j] = clamped((*out)[j], range[2 * j], range[2 * j + 1]);
        return out;
    }

    // Low and high for each input in turn, so input i has domain[2 * i] and domain[2 * i + 1]; the
    // range is laid out likewise for the outputs, and is empty when the results are not clamped.
    Values domain;
    Values range;
    int outputCount = 0;

private:
    virtual std::optional<Values> evaluate(const Values& in) const = 0;
};

// What one shading may still build, and the calculator steps the whole document may still take.
struct Budget
{
    // Starts anew for each shading, while the steps below go on from what earlier shadings left.
    int functions = kMostFunctions;
    // A reference to the document's count: calculators take its address, which therefore stays
    // good after this Budget is gone.
    long long& steps;
};

std::unique_ptr<Function> makeFunction(QPDFObjectHandle f, int nesting, Budget& left);

// Type 2: C0 + x^N × (C1 − C0).
class Exponential final : public Function
{
public:
    // Of equal length, one entry for each output, which makeFunction checks; evaluate() walks both
    // by the length of c0. Their defaults take x^N from 0 to 1.
    Values c0{0}, c1{1};
    double n = 1;

private:
    std::optional<Values> evaluate(const Values& in) const override
    {
        // With C0 = 0.2, C1 = 1 and N = 2, an input of 0.5 gives p = 0.25 and 0.2 + 0.25 × 0.8 =
        // 0.4. A zero raised to a negative power is infinite and a negative base with a fractional
        // exponent is NaN; both end the evaluation.
        const double p = std::pow(in[0], n);
        if (!std::isfinite(p))
            return std::nullopt;
        Values out(c0.size());
        for (std::size_t j = 0; j < c0.size(); ++j)
            out[j] = c0[j] + p * (c1[j] - c0[j]);
        return out;
    }
};

// Type 3: one of its functions for each part of the domain.
class Stitching final : public Function
{
public:
    std::vector<std::unique_ptr<Function>> parts;
    // With k bounds there are k + 1 parts and 2 × (k + 1) encode numbers. makeFunction checks
    // this, and evaluate() indexes by it unchecked.
    Values bounds, encode;

private:
    std::optional<Values> evaluate(const Values& in) const override
    {
        const double x = in[0];
        // An input that equals a bound belongs to the part after it. With domain 0..1 and one
        // bound at 0.5, an input of 0.5 takes part 1 and one of 0.25 takes part 0, where it lies
        // halfway between 0 and 0.5 and so becomes the middle of that part's encode pair.
        std::size_t k = 0;
        while (k < bounds.size() && x >= bounds[k])
            ++k;
        const double low = k == 0 ? domain[0] : bounds[k - 1];
        const double high = k == bounds.size() ? domain[1] : bounds[k];
        return (*parts[k])({interpolated(x, low, high, encode[2 * k], encode[2 * k + 1])});
    }
};

// Type 0: a table of samples, interpolated linearly between its neighbours.
class Sampled final : public Function
{
public:
    std::vector<int> size;
    int bits = 8;
    Values encode, decode;
    std::string table;

private:
    // Reads one value of `bits` bits, the highest first, from a table packed without padding
    // between values. At 12 bits, value 1 starts at bit 12, the lower half of byte 1, and runs
    // through byte 2. The index is not checked here: makeSampled has made sure that the data is
    // long enough.
    double sample(std::size_t index) const
    {
        const std::size_t bit = index * std::size_t(bits);
        std::uint64_t v = 0;
        for (int b = 0; b < bits; ++b) {
            const std::size_t at = bit + std::size_t(b);
            v = (v << 1) | ((static_cast<unsigned char>(table[at / 8]) >> (7 - at % 8)) & 1u);
        }
        return double(v);
    }

    std::optional<Values> evaluate(const Values& in) const override
    {
        const std::size_t m = std::size_t(inputs());
        const std::size_t n = std::size_t(outputs());
        std::vector<std::size_t> below(m, 0);
        Values fraction(m, 0);
        for (std::size_t i = 0; i < m; ++i) {
            // The input is carried to a position among the samples and held to 0..size − 1. With 4
            // samples over a domain of 0..1, 0.5 becomes 1.5: the sample below is 1 and the
            // fraction 0.5.
            const double last = double(size[i] - 1);
            const double e = clamped(interpolated(in[i], domain[2 * i], domain[2 * i + 1],
                                                  encode[2 * i], encode[2 * i + 1]),
                                     0, last);
            below[i] = std::size_t(std::floor(e));
            fraction[i] = e - double(below[i]);
        }
        // The largest value `bits` can hold, 255 for 8 bits, which maps to the upper end of the
        // decode pair.
        const double most = std::pow(2.0, bits) - 1;
        Values out(n, 0);
        // Each corner of the cell around the point, weighted by its nearness.
        for (unsigned corner = 0; corner < (1u << m); ++corner) {
            double weight = 1;
            std::size_t index = 0, stride = 1;
            for (std::size_t i = 0; i < m; ++i) {
                // Bit i of `corner` chooses the upper or lower neighbour along input i. With two
                // inputs, corner 2 is the lower one for the first and the upper for the second,
                // weighted (1 − f0) × f1.
                const bool up = (corner >> i) & 1u;
                const std::size_t count = std::size_t(size[i]);
                // At the last sample there is no upper neighbour. The index stays on that sample,
                // and the fraction of 0 gives the corner no weight.
                const std::size_t at = std::min(below[i] + (up ? 1 : 0), count - 1);
                weight *= up ? fraction[i] : 1 - fraction[i];
                // The first input varies fastest in the table: with sizes 3 and 4, position (2, 1)
                // is entry 2 + 1 × 3 = 5, whose outputs start at value 5 × n.
                index += at * stride;
                stride *= count;
            }
            if (weight == 0)
                continue;
            for (std::size_t j = 0; j < n; ++j)
                out[j] += weight * sample(index * n + j);
        }
        for (std::size_t j = 0; j < n; ++j)
            out[j] = interpolated(out[j], 0, most, decode[2 * j], decode[2 * j + 1]);
        return out;
    }
};

// Type 4: a program in PostScript's calculator subset.
class Calculator final : public Function
{
public:
    // One word of the program, or a nested procedure with its own items. Numbers and operators
    // leave `procedure` empty, and `name` is filled for operators alone.
    struct Item
    {
        enum class Kind
        {
            Number,
            Operator,
            Procedure
        } kind = Kind::Number;
        double number = 0;
        // Kept beside the number because `not` is logical on a boolean and bitwise on an integer:
        // true becomes 0, while 1 becomes −2.
        bool boolean = false; // a number that is true or false
        std::string name;
        std::vector<Item> procedure;
    };
    std::vector<Item> program;
    // Set by makeFunction and read on each evaluation without a test, so a calculator made
    // elsewhere needs it set too; the count has to outlive the function.
    long long* stepsLeft = nullptr; // the document's, shared by every calculator in it

    // The program's text, `{ ... }`, as items; false for anything else.
    bool parse(const std::string& text)
    {
        // Whatever stands before the first brace is skipped; after the brace that closes the
        // program only white space may follow.
        std::size_t at = text.find('{');
        std::size_t count = 0;
        if (at == std::string::npos || !parseProcedure(text, ++at, program, count, 0))
            return false;
        return text.find_first_not_of(" \t\r\n\f", at) == std::string::npos;
    }

private:
    struct Value
    {
        double v = 0;
        bool boolean = false;
    };

    // Reads items up to the closing brace, with `at` just past the opening one on entry and just
    // past the closing one on success. A text that ends before its brace is refused. `count` is
    // shared with the nested calls, so splitting a program into procedures does not widen the
    // limit.
    static bool parseProcedure(const std::string& text, std::size_t& at, std::vector<Item>& into,
                               std::size_t& count, int nesting)
    {
        if (nesting > kMostNesting)
            return false;
        while (at < text.size()) {
            const char c = text[at];
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++at;
            } else if (c == '}') {
                ++at;
                return true;
            } else if (c == '{') {
                Item item;
                item.kind = Item::Kind::Procedure;
                ++at;
                if (!parseProcedure(text, at, item.procedure, count, nesting + 1))
                    return false;
                into.push_back(std::move(item));
            } else {
                // A brace ends a word too, so `2{` is read as a number and the start of a
                // procedure.
                const std::size_t end = text.find_first_of(" \t\r\n\f{}", at);
                const std::string word = text.substr(at, end - at);
                at = end == std::string::npos ? text.size() : end;
                Item item;
                char* stop = nullptr;
                item.number = std::strtod(word.c_str(), &stop);
                // The whole word has to be a number: `1.5x` becomes an operator's name. Names are
                // not checked here, so an unknown operator is refused when it is run, and one in a
                // branch not taken does no harm.
                if (stop && *stop == '\0' && !word.empty()) {
                    item.kind = Item::Kind::Number;
                } else if (word == "true" || word == "false") {
                    item.number = word == "true";
                    item.boolean = true;
                } else {
                    item.kind = Item::Kind::Operator;
                    item.name = word;
                }
                into.push_back(std::move(item));
            }
            if (++count > kMostProgramItems)
                return false;
        }
        return false;
    }

    // Runs items in order on the stack `s`. `steps` is passed on into the branches of `if` and
    // `ifelse`, so they count towards the same limit. False ends the whole evaluation, and the
    // stack is then of no use.
    static bool run(const std::vector<Item>& items, std::vector<Value>& s, int& steps)
    {
        for (std::size_t i = 0; i < items.size(); ++i) {
            // Looking at the stack before each item is enough, as an item adds at most one value;
            // `copy`, which can add many, checks the limit itself.
            if (++steps > kMostSteps || s.size() > kMostStack)
                return false;
            const Item& item = items[i];
            if (item.kind == Item::Kind::Procedure)
                continue; // taken by the if or ifelse after it
            if (item.kind == Item::Kind::Number) {
                s.push_back({item.number, item.boolean});
                continue;
            }
            if (!apply(item.name, items, i, s, steps))
                return false;
        }
        return true;
    }

    // Applies the operator at items[i]. The index is needed because `if` and `ifelse` find their
    // procedures among the items just before them and not on the stack.
    static bool apply(const std::string& op, const std::vector<Item>& items, std::size_t i,
                      std::vector<Value>& s, int& steps)
    {
        // The procedure `back` places before the operator, or null when something else stands
        // there or the program has no item so far back.
        auto procedureAt = [&](std::size_t back) -> const std::vector<Item>* {
            return i >= back && items[i - back].kind == Item::Kind::Procedure
                       ? &items[i - back].procedure
                       : nullptr;
        };
        if (op == "if" || op == "ifelse") {
            const bool two = op == "ifelse";
            // In `{A} {B} ifelse`, A is two places back and runs when the condition holds; B is
            // one place back.
            const std::vector<Item>* yes = procedureAt(two ? 2 : 1);
            const std::vector<Item>* no = two ? procedureAt(1) : nullptr;
            if (!yes || (two && !no) || s.empty())
                return false;
            // A plain number counts as a condition as well, true when it is not 0.
            const bool condition = s.back().v != 0;
            s.pop_back();
            const std::vector<Item>* chosen = condition ? yes : no;
            // `if` with a false condition has nothing chosen, which is a success that leaves the
            // rest of the stack alone.
            return !chosen || run(*chosen, s, steps);
        }
        // Stack operators.
        if (op == "dup" || op == "pop" || op == "exch" || op == "copy" || op == "index" ||
            op == "roll")
            return stackOperator(op, s);
        const bool unary = op == "abs" || op == "neg" || op == "ceiling" || op == "floor" ||
                           op == "round" || op == "truncate" || op == "sqrt" || op == "sin" ||
                           op == "cos" || op == "ln" || op == "log" || op == "cvi" || op == "cvr" ||
                           op == "not";
        if (unary) {
            if (s.empty())
                return false;
            // The result takes the operand's place, and its boolean flag stays as it was.
            Value& a = s.back();
            const double x = a.v;
            // Halves round upwards: −2.5 gives floor(−2.0) = −2, where std::round would give −3.
            double r = x;
            if (op == "abs")
                r = std::fabs(x);
            else if (op == "neg")
                r = -x;
            else if (op == "ceiling")
                r = std::ceil(x);
            else if (op == "floor")
                r = std::floor(x);
            else if (op == "round")
                r = std::floor(x + 0.5);
            else if (op == "truncate" || op == "cvi")
                r = std::trunc(x);
            else if (op == "sqrt")
                r = std::sqrt(x);
            else if (op == "sin")
                r = std::sin(x * kRadiansPerDegree);
            else if (op == "cos")
                r = std::cos(x * kRadiansPerDegree);
            else if (op == "ln")
                r = std::log(x);
            else if (op == "log")
                r = std::log10(x);
            else if (op == "not")
                r = a.boolean ? double(x == 0) : double(~static_cast<long long>(x));
            a.v = r;
            // The square root of −1 or the logarithm of 0 has no finite value and ends the
            // evaluation.
            return std::isfinite(r);
        }
        if (s.size() < 2)
            return false;
        // The top of the stack is the second operand: `7 2 sub` has x = 7 and y = 2 and gives 5.
        // The reference to the first is taken after the pop, and the result is written over it.
        const Value b = s.back();
        s.pop_back();
        Value& a = s.back();
        const double x = a.v, y = b.v;
        const auto ix = static_cast<long long>(x), iy = static_cast<long long>(y);
        double r = 0;
        bool boolean = false;
        if (op == "add")
            r = x + y;
        else if (op == "sub")
            r = x - y;
        else if (op == "mul")
            r = x * y;
        else if (op == "div")
            r = x / y;
        else if (op == "idiv")
            r = iy == 0 ? NAN : double(ix / iy);
        else if (op == "mod")
            r = iy == 0 ? NAN : double(ix % iy);
        else if (op == "exp")
            r = std::pow(x, y);
        else if (op == "atan") {
            // The angle is brought into 0..360: for `-1 0 atan`, atan2 gives −90 degrees, and 270
            // is the answer.
            r = std::atan2(x, y) / kRadiansPerDegree;
            if (r < 0)
                r += 360;
        } else if (op == "and")
            r = double(ix & iy);
        else if (op == "or")
            r = double(ix | iy);
        else if (op == "xor")
            r = double(ix ^ iy);
        else if (op == "bitshift")
            r = iy >= 0 ? double(ix << std::min(iy, 62LL)) : double(ix >> std::min(-iy, 62LL));
        else if (op == "eq" || op == "ne" || op == "gt" || op == "ge" || op == "lt" || op == "le") {
            boolean = true;
            r = op == "eq"   ? x == y
                : op == "ne" ? x != y
                : op == "gt" ? x > y
                : op == "ge" ? x >= y
                : op == "lt" ? x < y
                             : x <= y;
        } else
            return false;
        // Joining two booleans gives a boolean, so that a `not` after it stays logical: `true
        // false or not` ends as 0. Without the flag, the 1 from `or` would become −2.
        a = {r, boolean || (a.boolean && b.boolean && (op == "and" || op == "or" || op == "xor"))};
        // Refuses a division by zero here: `div` leaves an infinity or NaN, and `idiv` and `mod`
        // are given NAN for it above.
        return std::isfinite(r);
    }

    // The operators that move values about, flags and all. False when the stack holds too few
    // values or a count is out of range.
    static bool stackOperator(const std::string& op, std::vector<Value>& s)
    {
        if (op == "dup") {
            if (s.empty())
                return false;
            s.push_back(s.back());
        } else if (op == "pop") {
            if (s.empty())
                return false;
            s.pop_back();
        } else if (op == "exch") {
            if (s.size() < 2)
                return false;
            std::swap(s[s.size() - 1], s[s.size() - 2]);
        } else {
            if (s.empty())
                return false;
            const double n = s.back().v;
            s.pop_back();
            if (op == "index") {
                // Counted from the top after n itself is gone: on a stack of a b c, `0 index`
                // pushes c and `1 index` pushes b.
                if (n < 0 || n >= double(s.size()))
                    return false;
                s.push_back(s[s.size() - 1 - std::size_t(n)]);
            } else if (op == "copy") {
                // The limit is checked before copying, as up to a whole stack's worth of values is
                // added in one step.
                if (n < 0 || n > double(s.size()) || s.size() + std::size_t(n) > kMostStack)
                    return false;
                // A fixed index rather than an iterator, because growing the vector may move its
                // values.
                const std::size_t from = s.size() - std::size_t(n);
                for (std::size_t k = 0; k < std::size_t(n); ++k)
                    s.push_back(s[from + k]);
            } else { // roll: n j roll
                if (s.empty())
                    return false;
                // The number already popped is j, how far to roll; the next one is how many values
                // take part.
                const long long j = static_cast<long long>(n);
                const double count = s.back().v;
                s.pop_back();
                if (count < 0 || count > double(s.size()))
                    return false;
                const auto c = static_cast<long long>(count);
                if (c == 0)
                    return true;
                // Brings j into 0..c − 1, also when it is negative: for three values, −1 becomes
                // (−1 + 3) % 3 = 2.
                const long long shift = ((j % c) + c) % c;
                // The last `shift` values move in front of the others: a b c with `3 1 roll`
                // becomes c a b, and with `3 -1 roll` b c a.
                std::rotate(s.end() - c, s.end() - shift, s.end());
            }
        }
        return true;
    }

    std::optional<Values> evaluate(const Values& in) const override
    {
        // Once the document's steps are spent, calculators answer null, so shadings that need them
        // are left unchanged.
        if (*stepsLeft <= 0)
            return std::nullopt;
        std::vector<Value> s;
        for (const double v : in)
            s.push_back({v, false});
        // Taken from the document's count whether the run succeeds or not, so a program that fails
        // costs its steps too.
        int steps = 0;
        const bool ran = run(program, s, steps);
        *stepsLeft -= steps;
        // What is left on the stack is the result, bottom first, and has to match the range's
        // number of outputs. Extra values are a failure and are not dropped.
        if (!ran || int(s.size()) != outputs())
            return std::nullopt;
        Values out;
        for (const Value& v : s)
            out.push_back(v.v);
        return out;
    }
};

// A shading's array of functions, one for each colour component.
class Each final : public Function
{
public:
    std::vector<std::unique_ptr<Function>> parts;

private:
    std::optional<Values> evaluate(const Values& in) const override
    {
        // The same input goes to each part, and their single results in order make up the colour.
        // No range is set here; each part has clamped its own result.
        Values out;
        for (const std::unique_ptr<Function>& f : parts) {
            const std::optional<Values> v = (*f)(in);
            if (!v || v->size() != 1)
                return std::nullopt;
            out.push_back(v->front());
        }
        return out;
    }
};

// Builds a table function, or null when the table and its description do not fit together. The
// checks here are what lets Sampled index its vectors and table without any of its own.
std::unique_ptr<Function> makeSampled(QPDFObjectHandle f, const Values& domain, const Values& range)
{
    auto s = std::make_unique<Sampled>();
    QPDFObjectHandle d = keys(f);
    // Set before the rest, since inputs() and outputs() below are worked out from them.
    s->domain = domain;
    s->range = range;
    const std::optional<Values> size = numbers(d.getKey("/Size"));
    QPDFObjectHandle bits = d.getKey("/BitsPerSample");
    if (!f.isStream() || !size || !bits.isInteger() || s->range.empty())
        return nullptr;
    s->bits = int(bits.getIntValue());
    const std::size_t m = std::size_t(s->inputs());
    const std::size_t n = std::size_t(s->outputs());
    // At most 4 inputs, hence at most 2^4 = 16 corners to add up for one evaluation.
    if (size->size() != m || m == 0 || m > 4 ||
        !(s->bits == 1 || s->bits == 2 || s->bits == 4 || s->bits == 8 || s->bits == 12 ||
          s->bits == 16 || s->bits == 24 || s->bits == 32))
        return nullptr;
    // Multiplied as a double, since the product of sizes from the file could overflow an integer.
    double entries = double(n);
    for (const double count : *size) {
        if (count < 1 || count != std::floor(count))
            return nullptr;
        // Held to the limit so that the conversion to int stays in range; `entries` is multiplied
        // by the full count.
        s->size.push_back(int(std::min(count, kMostTableEntries)));
        entries *= count;
    }
    if (entries > kMostTableEntries)
        return nullptr;
    s->encode = numbers(d.getKey("/Encode")).value_or(Values());
    // The default spreads the domain over the whole table: a size of 4 gives the pair 0 3.
    if (s->encode.empty())
        for (const int count : s->size)
            s->encode.insert(s->encode.end(), {0, double(count - 1)});
    s->decode = numbers(d.getKey("/Decode")).value_or(s->range);
    const std::shared_ptr<Buffer> data = f.getStreamData(qpdf_dl_all);
    // Enough data for the last value: 100 entries of 12 bits need 1200 bits, so 150 bytes.
    if (s->encode.size() != 2 * m || s->decode.size() != 2 * n ||
        double(data->getSize()) * 8 < entries * s->bits)
        return nullptr;
    s->table.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    return s;
}

// Builds a function of type 0, 2, 3 or 4 from its object, or answers null. `nesting` ends a
// stitching function that contains itself; the count in `left` holds down wide ones, as ten parts
// at each of eight levels would otherwise mean 10^8 functions. One object named twice is built and
// counted twice.
std::unique_ptr<Function> makeFunction(QPDFObjectHandle f, int nesting, Budget& left)
{
    if (nesting > kMostNesting || --left.functions < 0 || !(f.isDictionary() || f.isStream()))
        return nullptr;
    QPDFObjectHandle d = keys(f);
    QPDFObjectHandle type = d.getKey("/FunctionType");
    const std::optional<Values> domain = numbers(d.getKey("/Domain"));
    if (!type.isInteger() || !domain || domain->empty() || domain->size() % 2 != 0)
        return nullptr;
    // Optional for types 2 and 3, which then go unclamped; types 0 and 4 take their number of
    // outputs from it and are refused without one.
    const Values range = numbers(d.getKey("/Range")).value_or(Values());
    std::unique_ptr<Function> made;
    switch (type.getIntValue()) {
    case 0:
        made = makeSampled(f, *domain, range);
        break;
    case 2: {
        auto e = std::make_unique<Exponential>();
        e->c0 = numbers(d.getKey("/C0")).value_or(Values{0});
        e->c1 = numbers(d.getKey("/C1")).value_or(Values{1});
        QPDFObjectHandle n = d.getKey("/N");
        // The lengths have to agree because evaluate() reads c1 by the length of c0, and there
        // must be exactly one input.
        if (!n.isNumber() || e->c0.size() != e->c1.size() || domain->size() != 2)
            return nullptr;
        e->n = n.getNumericValue();
        e->outputCount = int(e->c0.size());
        made = std::move(e);
        break;
    }
    case 3: {
        auto st = std::make_unique<Stitching>();
        QPDFObjectHandle parts = d.getKey("/Functions");
        const std::optional<Values> bounds = numbers(d.getKey("/Bounds"));
        const std::optional<Values> encode = numbers(d.getKey("/Encode"));
        // Two bounds need three parts and six encode numbers. As the number of parts is the bounds
        // plus one, there is at least one part to take outputCount from.
        if (!parts.isArray() || !bounds || !encode || domain->size() != 2 ||
            parts.getArrayNItems() != int(bounds->size()) + 1 ||
            encode->size() != 2 * std::size_t(parts.getArrayNItems()))
            return nullptr;
        for (QPDFObjectHandle part : parts.aitems()) {
            std::unique_ptr<Function> p = makeFunction(part, nesting + 1, left);
            // Parts with different numbers of outputs would make the colour's length depend on the
            // input.
            if (!p || p->inputs() != 1 ||
                (!st->parts.empty() && p->outputs() != st->parts.front()->outputs()))
                return nullptr;
            st->parts.push_back(std::move(p));
        }
        st->bounds = *bounds;
        st->encode = *encode;
        st->outputCount = st->parts.front()->outputs();
        made = std::move(st);
        break;
    }
    case 4: {
        auto c = std::make_unique<Calculator>();
        // This is the address of the document's count itself, as Budget holds a reference to it.
        c->stepsLeft = &left.steps;
        if (!f.isStream() || range.empty())
            return nullptr;
        const std::shared_ptr<Buffer> data = f.getStreamData(qpdf_dl_all);
        if (!c->parse(
                std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize())))
            return nullptr;
        made = std::move(c);
        break;
    }
    default:
        return nullptr;
    }
    if (!made)
        return nullptr;
    // Types 2, 3 and 4 get their domain only here, and inputs() answers 0 until then. A part of a
    // stitching function has come through this point before its inputs are checked.
    made->domain = *domain;
    made->range = range;
    return made;
}

// A shading's function: one, or an array of one-output functions.
std::unique_ptr<Function> shadingFunction(QPDFObjectHandle f, Budget& left)
{
    if (!f.isArray())
        return makeFunction(f, 0, left);
    auto each = std::make_unique<Each>();
    for (QPDFObjectHandle part : f.aitems()) {
        // The parts count as one level down and spend the same budget as the functions of the
        // colour space.
        std::unique_ptr<Function> p = makeFunction(part, 1, left);
        // The parts are sampled together over the first one's domain, so the domains have to be
        // equal.
        if (!p || p->outputs() != 1 ||
            (!each->parts.empty() && p->domain != each->parts.front()->domain))
            return nullptr;
        each->parts.push_back(std::move(p));
    }
    if (each->parts.empty())
        return nullptr;
    each->domain = each->parts.front()->domain;
    each->outputCount = int(each->parts.size());
    return each;
}

// Little CMS's profiles and transforms, closed on every path out.
struct Transform
{
    cmsHTRANSFORM handle = nullptr;
    Transform() = default;
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;
    ~Transform()
    {
        if (handle)
            cmsDeleteTransform(handle);
    }
};

// A transform from `in` to sRGB with doubles on both sides, or null. It takes over `in` and closes
// it in either case, and a null `in` is allowed, so callers pass the result of opening a profile
// straight on.
std::unique_ptr<Transform> transformToSrgb(cmsHPROFILE in, cmsUInt32Number format)
{
    auto t = std::make_unique<Transform>();
    cmsHPROFILE out = cmsCreate_sRGBProfile();
    if (in && out)
        t->handle = cmsCreateTransform(in, format, out, TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0);
    // Little CMS's transform does not need its profiles once it is made.
    if (in)
        cmsCloseProfile(in);
    if (out)
        cmsCloseProfile(out);
    if (!t->handle)
        return nullptr;
    return t;
}

// A colour space as a way from its components to sRGB.
class ColourSpace
{
public:
    enum class Family
    {
        Grey,
        Rgb,
        Cmyk,
        Lab,
        Tinted
    };

    // Whether Ghostscript writes a shading in it, converting to sRGB, as a shading: only in
    // DeviceRGB and DeviceGray, not even in calibrated or ICC-based RGB and grey.
    bool kept() const { return device && (family == Family::Grey || family == Family::Rgb); }
    // How many numbers srgb() takes. It is matched against the shading function's outputs, and for
    // an alternate space against those of the tint function.
    int components = 0;

    std::optional<Values> srgb(const Values& c) const
    {
        if (int(c.size()) != components)
            return std::nullopt;
        switch (family) {
        case Family::Grey:
            // Grey is taken as equal parts of red, green and blue; an ICC profile for grey is not
            // consulted.
            return Values{c[0], c[0], c[0]};
        case Family::Rgb: {
            // Without a transform the components are taken as sRGB already. This holds for
            // DeviceRGB and CalRGB, and for an ICC profile that gave no transform.
            if (!transform)
                return c;
            double out[3];
            cmsDoTransform(transform->handle, c.data(), out, 1);
            return Values{out[0], out[1], out[2]};
        }
        case Family::Cmyk: {
            // The plain formula when there is no usable profile: cyan 0.5 with black 0.2 gives red
            // 0.5 × 0.8 = 0.4.
            if (!transform)
                return Values{(1 - c[0]) * (1 - c[3]), (1 - c[1]) * (1 - c[3]),
                              (1 - c[2]) * (1 - c[3])};
            double in[4], out[3];
            // Little CMS takes CMYK doubles as percentages of ink, where PDF has 0..1.
            for (int i = 0; i < 4; ++i)
                in[i] = clamped(c[std::size_t(i)], 0, 1) * 100;
            cmsDoTransform(transform->handle, in, out, 1);
            return Values{out[0], out[1], out[2]};
        }
        case Family::Lab: {
            // PDF and Little CMS write Lab on the same scale, so nothing is converted first;
            // from() refuses a Lab space whose transform could not be made.
            double out[3];
            cmsDoTransform(transform->handle, c.data(), out, 1);
            return Values{out[0], out[1], out[2]};
        }
        case Family::Tinted: {
            // The tint function turns the colourants into a colour of the alternate space, which
            // may itself be tinted and goes through this method again.
            const std::optional<Values> base = (*tint)(c);
            return base ? alternate->srgb(*base) : std::nullopt;
        }
        }
        return std::nullopt;
    }

    // Builds the space from a name or from an array that starts with one; null for those not
    // handled here, such as /Indexed and /Pattern, which leaves the shading unchanged.
    static std::unique_ptr<ColourSpace> from(QPDFObjectHandle cs, const std::string& cmykProfile,
                                             Budget& left, int nesting)
    {
        if (nesting > kMostNesting)
            return nullptr;
        auto made = std::make_unique<ColourSpace>();
        const std::string name =
            cs.isName() ? cs.getName()
            : cs.isArray() && cs.getArrayNItems() > 0 && cs.getArrayItem(0).isName()
                ? cs.getArrayItem(0).getName()
                : std::string();
        // False for a space written as an array, as calibrated and ICC-based ones are, so kept()
        // answers false for them and they are converted.
        made->device = cs.isName();
        if (name == "/DeviceGray" || name == "/CalGray" || name == "/G")
            made->set(Family::Grey, 1);
        else if (name == "/DeviceRGB" || name == "/CalRGB" || name == "/RGB")
            made->set(Family::Rgb, 3);
        else if (name == "/DeviceCMYK" || name == "/CMYK") {
            made->set(Family::Cmyk, 4);
            // A profile that cannot be opened leaves the transform null, and srgb() then uses its
            // plain formula.
            if (!cmykProfile.empty())
                made->transform = transformToSrgb(cmsOpenProfileFromFile(cmykProfile.c_str(), "r"),
                                                  TYPE_CMYK_DBL);
        } else if (name == "/Lab") {
            made->set(Family::Lab, 3);
            made->transform = transformToSrgb(cmsCreateLab4Profile(nullptr), TYPE_Lab_DBL);
            // Lab has no formula to fall back on, so without a transform the space is refused.
            if (!made->transform)
                return nullptr;
        } else if (name == "/ICCBased" && cs.getArrayNItems() == 2)
            return fromIcc(cs.getArrayItem(1), cmykProfile, left, nesting);
        else if ((name == "/Separation" || name == "/DeviceN") && cs.getArrayNItems() >= 4)
            return tinted(cs, name == "/Separation", cmykProfile, left, nesting);
        else
            return nullptr;
        return made;
    }

private:
    Family family = Family::Rgb;
    bool device = false; // a device colour space, named as such
    std::unique_ptr<Transform> transform;
    std::unique_ptr<Function> tint;
    std::unique_ptr<ColourSpace> alternate;

    void set(Family f, int n)
    {
        family = f;
        components = n;
    }

    static std::unique_ptr<ColourSpace>
    fromIcc(QPDFObjectHandle stream, const std::string& cmykProfile, Budget& left, int nesting)
    {
        // The number of components decides the family; the profile's own description is not asked.
        QPDFObjectHandle n =
            stream.isStream() ? keys(stream).getKey("/N") : QPDFObjectHandle::newNull();
        if (!n.isInteger())
            return nullptr;
        auto made = std::make_unique<ColourSpace>();
        if (n.getIntValue() == 1)
            made->set(Family::Grey, 1);
        else if (n.getIntValue() == 3) {
            made->set(Family::Rgb, 3);
            const std::shared_ptr<Buffer> profile = stream.getStreamData(qpdf_dl_all);
            made->transform = transformToSrgb(
                cmsOpenProfileFromMem(profile->getBuffer(), cmsUInt32Number(profile->getSize())),
                TYPE_RGB_DBL);
        } else if (n.getIntValue() == 4) {
            made->set(Family::Cmyk, 4);
            const std::shared_ptr<Buffer> profile = stream.getStreamData(qpdf_dl_all);
            made->transform = transformToSrgb(
                cmsOpenProfileFromMem(profile->getBuffer(), cmsUInt32Number(profile->getSize())),
                TYPE_CMYK_DBL);
            // When the embedded profile gives no transform, the colours are read as DeviceCMYK,
            // through `cmykProfile` if there is one.
            if (!made->transform)
                return from(QPDFObjectHandle::newName("/DeviceCMYK"), cmykProfile, left,
                            nesting + 1);
        } else
            return nullptr;
        return made;
    }

    static std::unique_ptr<ColourSpace> tinted(QPDFObjectHandle cs, bool separation,
                                               const std::string& cmykProfile, Budget& left,
                                               int nesting)
    {
        QPDFObjectHandle names = cs.getArrayItem(1);
        // The colourants /None and /All are not drawn through the alternate; left as they are.
        if (separation ? !names.isName() || names.getName() == "/None" || names.getName() == "/All"
                       : !names.isArray() || names.getArrayNItems() < 1)
            return nullptr;
        auto made = std::make_unique<ColourSpace>();
        made->set(Family::Tinted, separation ? 1 : names.getArrayNItems());
        // The deeper nesting ends an alternate space that leads back to itself.
        made->alternate = from(cs.getArrayItem(2), cmykProfile, left, nesting + 1);
        made->tint = makeFunction(cs.getArrayItem(3), 0, left);
        // Both ends of the tint function have to fit: a DeviceN of two colourants over DeviceCMYK
        // needs one with two inputs and four outputs.
        if (!made->alternate || !made->tint || made->tint->inputs() != made->components ||
            made->tint->outputs() != made->alternate->components)
            return nullptr;
        return made;
    }
};

// Six decimals with trailing zeros trimmed, so 0.5 is written as 0.5.
QPDFObjectHandle realArray(const Values& v)
{
    QPDFObjectHandle a = QPDFObjectHandle::newArray();
    for (const double x : v)
        a.appendItem(QPDFObjectHandle::newReal(x, 6, true));
    return a;
}

// Rounds to the nearest step after clamping: 0.5 × 255 = 127.5 becomes 128, and NaN becomes 0.
std::uint8_t byte(double v)
{
    return static_cast<std::uint8_t>(std::lround(clamped(v, 0, 1) * 255));
}

// The sRGB function that stands in for `f` through `cs`, sampled over `f`'s domain, or null
// when either cannot be evaluated.
QPDFObjectHandle srgbFunction(QPDF& pdf, const Function& f, const ColourSpace& cs)
{
    const int m = f.inputs();
    if (m < 1 || m > 2)
        return QPDFObjectHandle::newNull();
    const int per = m == 1 ? kSamplesOneInput : kSamplesTwoInputs;
    // Three bytes a point: 256 × 3 = 768 for one input, 32 × 32 × 3 = 3072 for two.
    std::string table;
    // The first input runs in the inner loop because it varies fastest in a sampled function's
    // table. With one input the outer loop runs once.
    for (int j = 0; j < (m == 2 ? per : 1); ++j) {
        for (int i = 0; i < per; ++i) {
            // Dividing by per − 1 puts the first and last samples exactly on the ends of the
            // domain.
            Values in{interpolated(i, 0, per - 1, f.domain[0], f.domain[1])};
            if (m == 2)
                in.push_back(interpolated(j, 0, per - 1, f.domain[2], f.domain[3]));
            const std::optional<Values> c = f(in);
            const std::optional<Values> rgb = c ? cs.srgb(*c) : std::nullopt;
            // One point that cannot be evaluated gives up the whole function; no partial table is
            // handed back.
            if (!rgb || rgb->size() != 3)
                return QPDFObjectHandle::newNull();
            for (const double v : *rgb)
                table.push_back(static_cast<char>(byte(v)));
        }
    }
    QPDFObjectHandle sampled = QPDFObjectHandle::newStream(&pdf, table);
    QPDFObjectHandle dict = sampled.getDict();
    dict.replaceKey("/FunctionType", QPDFObjectHandle::newInteger(0));
    // The same domain as the function replaced, so the shading's geometry and its own parameters
    // need no change.
    dict.replaceKey("/Domain", realArray(f.domain));
    // Three pairs make three outputs. /Encode and /Decode are left out, as their defaults are
    // right here: the whole table is spread over the domain, and byte 255 decodes to 1.
    dict.replaceKey("/Range", realArray({0, 1, 0, 1, 0, 1}));
    QPDFObjectHandle size = QPDFObjectHandle::newArray();
    for (int i = 0; i < m; ++i)
        size.appendItem(QPDFObjectHandle::newInteger(per));
    dict.replaceKey("/Size", size);
    dict.replaceKey("/BitsPerSample", QPDFObjectHandle::newInteger(8));
    return sampled;
}

// The shading in sRGB, when it is drawn through a function in a colour space Ghostscript would
// not keep; true when it was changed.
bool shadingInSrgb(QPDF& pdf, QPDFObjectHandle shading, const std::string& cmykProfile,
                   long long& steps)
{
    QPDFObjectHandle type = shading.getKey("/ShadingType");
    if (!type.isInteger() || type.getIntValue() < 1 || type.getIntValue() > 7 ||
        !shading.hasKey("/Function"))
        return false;
    // The colour space is built first, so its tint functions spend from the same count as the
    // shading's function.
    Budget left{kMostFunctions, steps};
    const std::unique_ptr<ColourSpace> cs =
        ColourSpace::from(shading.getKey("/ColorSpace"), cmykProfile, left, 0);
    if (!cs || cs->kept())
        return false;
    const std::unique_ptr<Function> f = shadingFunction(shading.getKey("/Function"), left);
    // Type 1 is a function of a point, x and y; the other types feed it a single parameter. A mesh
    // with a function stores that parameter and not colours in its data, which can therefore stay
    // as it is.
    if (!f || f->outputs() != cs->components || f->inputs() != (type.getIntValue() == 1 ? 2 : 1))
        return false;
    QPDFObjectHandle srgb = srgbFunction(pdf, *f, *cs);
    if (srgb.isNull())
        return false;
    // Given in the old colour space, so it is converted along with it. One that cannot be
    // converted is removed, since its components would be misread as DeviceRGB.
    std::optional<Values> background;
    if (const std::optional<Values> b = numbers(shading.getKey("/Background")))
        background = cs->srgb(*b);
    shading.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
    shading.replaceKey("/Function", srgb);
    if (background)
        shading.replaceKey("/Background", realArray(*background));
    else
        shading.removeKey("/Background");
    return true;
}

// What the walk over one document shares, so that the limits count for the document and not for
// each object.
struct Pass
{
    QPDF& pdf;
    const std::string& cmykProfile;
    int shadingsLeft = kMostShadings;
    long long stepsLeft = kMostDocumentSteps;
};

// Every shading among the direct objects inside `o` (an indirect object is visited as itself).
bool shadingsInSrgb(Pass& pass, QPDFObjectHandle o, int depth)
{
    // Direct objects nested deeper than this, and whatever comes after the last shading allowed,
    // stay as they are.
    if (depth > 32 || pass.shadingsLeft <= 0)
        return false;
    bool changed = false;
    if (o.isStream() || o.isDictionary()) {
        QPDFObjectHandle dict = keys(o);
        if (dict.hasKey("/ShadingType")) {
            // Counted whether or not the shading turns out to need a change.
            --pass.shadingsLeft;
            changed = shadingInSrgb(pass.pdf, dict, pass.cmykProfile, pass.stepsLeft);
        }
        for (const std::string& key : dict.getKeys()) {
            QPDFObjectHandle v = dict.getKey(key);
            // Indirect values are left to the caller's loop over the document's objects, which
            // also keeps circular references from being followed. The call stands before `||
            // changed` so that it still runs once something has changed.
            if (!v.isIndirect() && (v.isDictionary() || v.isArray()))
                changed = shadingsInSrgb(pass, v, depth + 1) || changed;
        }
    } else if (o.isArray()) {
        for (QPDFObjectHandle v : o.aitems())
            if (!v.isIndirect() && (v.isDictionary() || v.isArray()))
                changed = shadingsInSrgb(pass, v, depth + 1) || changed;
    }
    return changed;
}

} // namespace

bool WriteShadingsInSrgb(const std::string& path, const std::string& output,
                         const std::string& cmykProfile)
{
    return WriteChangedCopy(path, output, [&cmykProfile](QPDF& pdf) {
        bool changed = false;
        Pass pass{pdf, cmykProfile};
        // Taken before any is changed: the sampled functions added are not shadings.
        for (QPDFObjectHandle o : pdf.getAllObjects())
            changed = shadingsInSrgb(pass, o, 0) || changed;
        return changed;
    });
}

} // namespace convert
