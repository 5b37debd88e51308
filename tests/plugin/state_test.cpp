// Saving and loading the 25 values through the host's state streams.
#include <cstring>
#include <random>

#include "tests/plugin/fixture.h"

namespace {

// Checks the text format of the saved state from both ends: what save writes, what load accepts,
// clamps, skips or refuses, and when the host is told. An accepted load replaces the whole state,
// so ids missing from the text return to their defaults, while a refused load changes nothing.
// Tests load repeatedly into one instance and rely on both rules. This constant is the expected
// output of a fresh instance and also serves as a known state to load.
const char DEFAULT_TEXT[] =
    "0=2.5\n1=5\n2=10\n3=5\n4=5\n5=1\n6=0\n7=1\n8=0\n9=0\n10=0\n11=1\n12=0\n13=0\n14=200\n15=0\n16=0\n"
    "17=6.7000000000000002\n18=1\n19=0\n20=74.398249452954047\n21=148.79649890590809\n"
    "22=223.19474835886214\n23=297.59299781181619\n24=0\n";

// loadWith takes a stream the test has prepared, for instance one that fails partway; load builds
// one from text, with chunk limiting how much a single read delivers.
struct StateTest : PluginTest {
    bool loadWith(host::IStream& is) { return inst.state->load(p, &is.stream); }
    bool load(const std::string& text, uint64_t chunk = UINT64_MAX) {
        host::IStream is(text, chunk);
        return loadWith(is);
    }
    std::vector<double> values() {
        std::vector<double> v;
        for (clap_id i = 0; i < 25; ++i) v.push_back(inst.value(i));
        return v;
    }
};

}  // namespace

// The whole text is compared, so id order, digits and the final newline all count. Numbers such as
// 6.7000000000000002 carry 17 significant digits, enough to read a finite double back unchanged.
TEST_F(StateTest, DefaultsSaveAsTheListedText) { EXPECT_EQ(inst.save(), DEFAULT_TEXT); }

// Several values lie a hair away from a round number: 20.000000000000004 would come back as 20 if
// only 16 digits were written.
TEST_F(StateTest, RoundTripIsBitExact) {
    const double odd[25] = {0.1,
                            1e-300,
                            9.999999999999998,
                            3.3,
                            7.77,
                            1.7,
                            0.3,
                            1,
                            0,
                            0.5,
                            1,
                            0,
                            1,
                            0.25,
                            20.000000000000004,
                            -23.9,
                            1,
                            1e-5,
                            0.2500000000000001,
                            9.1,
                            20.1,
                            300.3,
                            769.9999999999999,
                            33.33,
                            1};
    host::InputEvents ev;
    for (clap_id i = 0; i < 25; ++i) ev.paramValue(i, odd[i]);
    inst.params->flush(p, &ev.list, nullptr);
    const std::vector<double> before = values();
    const std::string text = inst.save();

    // A second instance starts from its own defaults, so the odd values can only have come from
    // the text.
    host::Host h2;
    host::Instance other(library(), h2);
    ASSERT_TRUE(other.load(text));
    // Bytes are compared because == would accept -0.0 for 0.0.
    for (clap_id i = 0; i < 25; ++i) EXPECT_EQ(std::memcmp(&before[i], &(const double&)other.value(i), 8), 0) << i;
    EXPECT_EQ(other.save(), text);
}

// An id without digits reads as 0, so "x=3" sets id 0, and 4294967297 wraps in 32 bits to id 1.
// Ids outside the 25 are skipped, as are lines without an equals sign and values that are not
// finite, including 1e999, which overflows. Finite values are clamped, an empty value is 0,
// trailing junk is dropped, and the last usable line for an id wins.
TEST_F(StateTest, PartialAndMalformedTexts) {
    struct Case {
        const char* text;
        clap_id id;
        double want;
    } cases[] = {
        {"14=500", 14, 500},
        {"3=12\n", 3, 10},
        {"15=-99\n", 15, -24},
        {"5=1.7\n", 5, 1.7},
        {"x=3\n", 0, 3},
        {"25=1\n0=4", 0, 4},
        {"-1=1\n", 0, 2.5},
        {"7=nan\n", 7, 1},
        {"7=0\n7=nan\n", 7, 0},
        {"2=1\n2=2\n", 2, 2},
        {"2=3\r\n4=1\r\n", 4, 1},
        {"2=3\r\n", 2, 3},
        {"no equals\n1=2", 1, 2},
        {"1=inf\n", 1, 5},
        {"1=\n", 1, 0},
        {" 1 = 4\n", 1, 4},
        {"4294967297=7\n", 1, 7},
        {"16=1e999\n", 16, 0},
        {"", 2, 10},
        {"1=3junk", 1, 3},
    };
    // The order of the rows matters: "-1=1" expects id 0 at its default 2.5 right after the row
    // before it set 4.
    for (const Case& c : cases) {
        ASSERT_TRUE(load(c.text)) << c.text;
        EXPECT_EQ(inst.value(c.id), c.want) << '"' << c.text << '"';
    }
    ASSERT_TRUE(load("14=500"));
    EXPECT_EQ(inst.value(13), 0);
    EXPECT_EQ(inst.value(17), 6.7);
}

// One-byte reads split numbers such as 2.25 across calls, so the text has to be joined before it
// is parsed. Loading the defaults in between keeps the second result from being a leftover of the
// first.
TEST_F(StateTest, OneByteReadsLoadLikeOneRead) {
    const std::string text = "0=1\n3=2.25\n20=100\n24=1\n";
    ASSERT_TRUE(load(text, 1));
    const std::vector<double> piecewise = values();
    ASSERT_TRUE(load(DEFAULT_TEXT));
    ASSERT_TRUE(load(text));
    EXPECT_EQ(values(), piecewise);
    EXPECT_EQ(inst.value(3), 2.25);
}

// 65536 bytes are accepted and one more is refused. Reads of 1000 bytes reach the limit in 65 full
// pieces and one of 536, so the limit applies to the total.
TEST_F(StateTest, SizeLimitIsExactlyTheMaximum) {
    std::string fits = "2=3\n";
    fits.resize(65536, ' ');
    ASSERT_TRUE(load(fits, 1000));
    EXPECT_EQ(inst.value(2), 3);

    std::string tooLong = "2=7\n";
    tooLong.resize(65537, ' ');
    EXPECT_FALSE(load(tooLong));
    EXPECT_EQ(inst.value(2), 3);  // nothing changed

    std::string binary(200000, '\0');
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 131 + 7);
    EXPECT_FALSE(load(binary));
    EXPECT_EQ(inst.value(2), 3);
}

// The format stays lenient about lines, but bytes that no saved state holds mean the stream is
// something else: loading it would set a few values parsed out of the noise and the defaults.
TEST_F(StateTest, StreamsWithBytesNoStateHoldsAreRefusedAndChangeNothing) {
    // The fixed seed gives the same noise on every run.
    std::mt19937 random(27);
    std::string noise(1024, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    std::string binary(60000, '\0');
    // As 131 is odd, the bytes run through all 256 values. The length stays below 65536, so the
    // content alone has to cause the refusal.
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 131 + 7);
    // Strings holding a zero byte need an explicit length; without it they would end there and
    // leave a valid "2=3".
    const std::string refused[] = {
        noise,
        binary,
        std::string("2=3\n\0\xff", 6),
        std::string("2=3\0", 4),
        "2=3\n\xff",
        "# caf\xc3\xa9\n2=3\n",  // a comment in UTF-8: no state has one
        "2=3\x01\n",
        "2=3\v\n",
        "2=3\n\x1b[2J",
        "2=3\x7f\n",
    };
    // Id 2 starts at 9.9, which is neither its default 10 nor the 3 in the texts, so a reset or a
    // partial load would both show.
    const std::vector<double> odd = {0.1, 1.3, 9.9, 3.3, 7.7, 0,    0,   0,     1,     1,    1,   0, 1,
                                     0,   77,  -3,  1,   2.2, 1.25, 3.5, 200.5, 300.5, 40.5, 500, 1};
    host::InputEvents ev;
    for (clap_id i = 0; i < 25; ++i) ev.paramValue(i, odd[i]);
    inst.params->flush(p, &ev.list, nullptr);
    for (const std::string& text : refused) {
        SCOPED_TRACE(::testing::PrintToString(text.substr(0, 16)));
        const std::vector<double> before = values();
        const size_t rescans = host.rescans.size();
        // With reads of 7 bytes a bad byte can arrive after good lines, so nothing may be applied
        // until the whole stream has been checked.
        EXPECT_FALSE(load(text, 7));
        EXPECT_EQ(values(), before);
        EXPECT_EQ(host.rescans.size(), rescans);
    }
    // Line ends of every kind, tabs and blanks stay welcome.
    ASSERT_TRUE(load("\t2 =\t3\r\n4=1\r\n\n#  a comment\n"));
    EXPECT_EQ(inst.value(2), 3);
    EXPECT_EQ(inst.value(4), 1);
}

// The first read delivers "2=4" with its line end and the next one fails. Load still succeeds with
// what it has, and id 3 takes its default 5.
TEST_F(StateTest, ReadErrorEndsTheText) {
    host::IStream is("2=4\n3=1\n", 4);
    is.failAt = 4;
    ASSERT_TRUE(loadWith(is));
    EXPECT_EQ(inst.value(2), 4);
    EXPECT_EQ(inst.value(3), 5);
}

// A short write is no failure in itself: a stream taking 3 bytes at a time must get the rest in
// further calls. Save fails once a write does, even after the first 100 bytes went through.
TEST_F(StateTest, FailingOrShortWritesAreReported) {
    host::OStream dead;
    dead.failAfter = 0;
    EXPECT_FALSE(inst.state->save(p, &dead.stream));

    host::OStream midway(100);
    midway.failAfter = 1;
    EXPECT_FALSE(inst.state->save(p, &midway.stream));
    EXPECT_EQ(midway.data, std::string(DEFAULT_TEXT).substr(0, 100));

    host::OStream trickle(3);
    EXPECT_TRUE(inst.state->save(p, &trickle.stream));
    EXPECT_EQ(trickle.data, DEFAULT_TEXT);
}

// A rescan is requested only when a value really changes, and once per load: three changed values
// give one request. When the host does not offer its params extension, the load succeeds without a
// request.
TEST_F(StateTest, ChangingLoadAsksForOneValuesRescan) {
    ASSERT_TRUE(load(DEFAULT_TEXT));
    EXPECT_TRUE(host.rescans.empty());
    ASSERT_TRUE(load("0=2.5\n"));  // everything stays at its default
    EXPECT_TRUE(host.rescans.empty());
    ASSERT_TRUE(load("0=3\n2=4\n9=1\n"));
    EXPECT_EQ(host.rescans, std::vector<uint32_t>{CLAP_PARAM_RESCAN_VALUES});
    ASSERT_TRUE(load(""));  // back to the defaults is a change too
    EXPECT_EQ(host.rescans.size(), 2u);
    host.offerParams = false;
    ASSERT_TRUE(load("0=9\n"));
    EXPECT_EQ(host.rescans.size(), 2u);
}
