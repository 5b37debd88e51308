// One reader of index=value lines: the lenient reading a host's saved state gets and the strict
// one for files a person picks.
#include "instance/state_lines.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* text;
    bool strictReads;  // the strict reading accepts the text
    int index;         // -1: no value read in the lenient reading
    double value;      // what the lenient reading reads there
};

TEST(StateLines, StrictRefusesWhatLenientReadsAsFarAsItCan) {
    const Case cases[] = {
        {"3=0.25", true, 3, 0.25},
        {"  7 =\t0.5  \r", true, 7, 0.5},
        {"\xEF\xBB\xBF"
         "2=4",
         true, 2, 4},                        // a byte-order mark before the first line
        {"# a comment=9\n1=2", true, 1, 2},  // a comment is no value, even with an '='
        {"3=1.5x", false, 3, 1.5},           // the number a saved state's line begins with
        {"003=1", false, 3, 1},
        {"3=", false, 3, 0},
        {"+3=1", false, 3, 1},
        {"25=1", false, -1, 0},  // no such parameter
        {"-1=1", false, -1, 0},
        {"3=inf", false, -1, 0},
        {"3=nan", false, -1, 0},
        {"a line without an equals sign", false, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        StateLines strict, lenient;
        std::string error;
        EXPECT_EQ(readStateLines(c.text, StateReading::Strict, strict, error), c.strictReads) << error;
        EXPECT_TRUE(readStateLines(c.text, StateReading::Lenient, lenient, error));
        for (int i = 0; i < static_cast<int>(PARAM_COUNT); ++i) {
            EXPECT_EQ(lenient.seen[i], i == c.index) << i;
            if (i == c.index) {
                EXPECT_EQ(lenient.value[i], c.value);
            }
        }
    }
}

TEST(StateLines, LaterLinesWinAndTheLinesReadComeBackClean) {
    StateLines read;
    std::string error;
    ASSERT_TRUE(readStateLines("# name: x\n\n 1=2 \n1=3\r\n5=0.5", StateReading::Strict, read, error));
    EXPECT_EQ(read.value[1], 3);
    EXPECT_EQ(read.value[5], 0.5);
    EXPECT_EQ(read.lines, "1=2\n1=3\n5=0.5\n");
}

TEST(StateLines, AStrictErrorNamesTheLineNotWhatItHolds) {
    StateLines read;
    std::string error;
    EXPECT_FALSE(readStateLines("1=2\n\n\x1b[2Jsecret=1\n", StateReading::Strict, read, error));
    EXPECT_EQ(error, "line 3: expected index=value with an index from 0 to 24");
}

}  // namespace
