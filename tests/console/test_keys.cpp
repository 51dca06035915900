// The key parser: bytes from the terminal and the time that passed in,
// PC keys out.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "console/keys.h"

namespace brelquin {
namespace {

using Keys = std::vector<Key>;

// Empties the queue in the order typed. Bytes the parser has not decided on yet give no key here
// and stay in the parser.
Keys drain(KeyParser& parser) {
    Keys keys;
    while (parser.hasKey()) {
        keys.push_back(parser.takeKey());
    }
    return keys;
}

// All bytes at once, then long enough for any pending Escape to be decided.
Keys parseAll(std::string_view bytes) {
    KeyParser parser;
    parser.feed(bytes, 1000);
    parser.timePassed(5000);
    // A sequence or character cut off at the end must have been dropped or turned into keys by
    // now; anything still undecided would be missing from the result without notice.
    EXPECT_FALSE(parser.pending());
    return drain(parser);
}

// Makes keys readable in failure messages and keeps their borders: the keys "a" and "b" show as
// [a][b], one key of two characters as [ab]. Bytes outside 33 to 126 are written as a backslash,
// an x and the decimal value, so 0x82 shows as [\x130] and a blank as [\x32].
std::string show(const Keys& keys) {
    std::string text;
    for (const Key& key : keys) {
        text += "[";
        // Taken as unsigned, or bytes past 127 could turn negative and show as negative numbers.
        for (unsigned char c : key) {
            text += c >= 33 && c < 127 ? std::string(1, static_cast<char>(c)) : "\\x" + std::to_string(c);
        }
        text += "]";
    }
    return text;
}

// These two must stay above kCases, which copies them: objects in one source file are initialised
// in the order they are defined.
const Key kEnterKey(1, kEnter);
const Key kEscapeKey(1, kEscape);

// One row of the table: the bytes the terminal sends and the keys they must give. The bytes are a
// std::string with its own length, so a row can hold a NUL; an empty key list means the input is
// swallowed.
struct Case {
    const char* name;
    std::string bytes;
    Keys keys;
};

class KeySequences : public ::testing::TestWithParam<Case> {};

TEST_P(KeySequences, GiveTheirKeys) {
    const Case& c = GetParam();
    EXPECT_EQ(show(parseAll(c.bytes)), show(c.keys));
}

// Modifiers are dropped, so "\x1b[1;5A" is plain Up. UTF-8 characters turn into their code page
// 437 byte: E2 95 94 is U+2554, byte C9. Those without one are dropped, and so are the note, arrow
// and circle glyphs, whose bytes there are 13, 27 and 9 and would pass for Enter, Escape and Tab.
// Rows that start with Escape and give one key are also used by the splitting test below, so a new
// row has to hold when cut at any place.
const Case kCases[] = {
    // Plain keys
    {"letter", "a", {"a"}},
    {"tab", "\t", {"\t"}},
    {"blank", " ", {" "}},
    {"carriage_return", "\r", {kEnterKey}},
    {"line_feed_is_enter", "\n", {kEnterKey}},
    {"backspace", "\b", {"\b"}},
    {"delete_is_backspace", "\x7f", {"\b"}},
    {"lone_escape", "\x1b", {kEscapeKey}},
    {"ctrl_c_dropped",
     "a\x03"
     "b",
     {"a", "b"}},
    {"ctrl_backslash_dropped", "\x1c", {}},
    {"nul_dropped", std::string(1, '\0'), {}},
    // xterm and tmux, CSI and SS3 forms
    {"up_csi", "\x1b[A", {extendedKey(scan::Up)}},
    {"down_csi", "\x1b[B", {extendedKey(scan::Down)}},
    {"right_csi", "\x1b[C", {extendedKey(scan::Right)}},
    {"left_csi", "\x1b[D", {extendedKey(scan::Left)}},
    {"up_ss3", "\x1bOA", {extendedKey(scan::Up)}},
    {"left_ss3", "\x1bOD", {extendedKey(scan::Left)}},
    {"ctrl_up_modifier", "\x1b[1;5A", {extendedKey(scan::Up)}},
    {"home_csi", "\x1b[H", {extendedKey(scan::Home)}},
    {"end_csi", "\x1b[F", {extendedKey(scan::End)}},
    {"home_ss3", "\x1bOH", {extendedKey(scan::Home)}},
    {"end_ss3", "\x1bOF", {extendedKey(scan::End)}},
    {"home_tilde", "\x1b[1~", {extendedKey(scan::Home)}},
    {"ins", "\x1b[2~", {extendedKey(scan::Ins)}},
    {"del", "\x1b[3~", {extendedKey(scan::Del)}},
    {"shift_del_modifier", "\x1b[3;2~", {extendedKey(scan::Del)}},
    {"end_tilde", "\x1b[4~", {extendedKey(scan::End)}},
    {"pgup", "\x1b[5~", {extendedKey(scan::PgUp)}},
    {"pgdn", "\x1b[6~", {extendedKey(scan::PgDn)}},
    {"f1_ss3", "\x1bOP", {extendedKey(scan::F1)}},
    {"f4_ss3", "\x1bOS", {extendedKey(scan::F4)}},
    {"shift_f1_csi_modifier", "\x1b[1;2P", {extendedKey(scan::F1)}},
    {"f5", "\x1b[15~", {extendedKey(scan::F5)}},
    {"f6", "\x1b[17~", {extendedKey(scan::F6)}},
    {"f10", "\x1b[21~", {extendedKey(scan::F10)}},
    {"ctrl_f10", "\x1b[21;5~", {extendedKey(scan::F10)}},
    // rxvt
    {"rxvt_f1", "\x1b[11~", {extendedKey(scan::F1)}},
    {"rxvt_f4", "\x1b[14~", {extendedKey(scan::F4)}},
    {"rxvt_home", "\x1b[7~", {extendedKey(scan::Home)}},
    {"rxvt_end", "\x1b[8~", {extendedKey(scan::End)}},
    {"rxvt_shift_home", "\x1b[7$", {extendedKey(scan::Home)}},
    {"rxvt_ctrl_del", "\x1b[3^", {extendedKey(scan::Del)}},
    // Linux console
    {"linux_f1", "\x1b[[A", {extendedKey(scan::F1)}},
    {"linux_f5", "\x1b[[E", {extendedKey(scan::F5)}},
    // Keypad in application mode
    {"keypad_enter", "\x1bOM", {kEnterKey}},
    {"keypad_digit", "\x1bOp", {"0"}},
    {"keypad_minus", "\x1bOm", {"-"}},
    // Unknown sequences are swallowed whole
    {"f11_unknown", "\x1b[23~", {}},
    {"shift_tab_unknown", "\x1b[Z", {}},
    {"keypad_begin_unknown", "\x1b[E", {}},
    {"private_reply", "\x1b[?1;2c", {}},
    {"sgr_mouse", "\x1b[<0;10;5M", {}},
    {"bracketed_paste_mark", "\x1b[200~", {}},
    {"modify_other_keys_ctrl_enter", "\x1b[27;5;13~", {}},
    {"kitty_enter", "\x1b[13u", {}},
    {"ss3_unknown", "\x1bOZ", {}},
    {"linux_unknown", "\x1b[[Z", {}},
    // Escape and a key that came with it (a slow link, or Alt)
    {"escape_then_letter",
     "\x1b"
     "a",
     {kEscapeKey, "a"}},
    {"escape_then_enter", "\x1b\r", {kEscapeKey, kEnterKey}},
    {"escape_then_tab", "\x1b\t", {kEscapeKey, "\t"}},
    {"escape_then_blank", "\x1b ", {kEscapeKey, " "}},
    {"escape_then_utf8", "\x1b\xc3\xa9", {kEscapeKey, "\x82"}},
    {"escape_then_ctrl_c", "\x1b\x03", {kEscapeKey}},
    {"escape_then_sequence", "\x1b\x1b[B", {extendedKey(scan::Down)}},  // rxvt's Alt
    {"escape_twice", "\x1b\x1b", {kEscapeKey, kEscapeKey}},
    {"escape_twice_then_letter",
     "\x1b\x1b"
     "a",
     {kEscapeKey, kEscapeKey, "a"}},
    // Mixed
    {"keys_around_a_sequence", "ab\x1b[Bc\r", {"a", "b", extendedKey(scan::Down), "c", kEnterKey}},
    {"a_sequence_cut_by_a_control_byte", "\x1b[1\r", {kEnterKey}},
    {"a_new_sequence_in_a_sequence", "\x1b[1\x1b[A", {extendedKey(scan::Up)}},
    // UTF-8 becomes code page 437
    {"e_acute", "\xc3\xa9", {"\x82"}},
    {"box_corner", "\xe2\x95\x94", {"\xc9"}},
    {"nbsp", "\xc2\xa0", {"\xff"}},
    {"house", "\xe2\x8c\x82", {"\x7f"}},
    {"no_byte_dropped",
     "\xe2\x82\xac"
     "x",
     {"x"}},
    {"emoji_dropped", "\xf0\x9f\x98\x80", {}},
    {"note_glyph_is_not_enter", "\xe2\x99\xaa", {}},
    {"arrow_glyph_is_not_escape", "\xe2\x86\x90", {}},
    {"circle_glyph_is_not_tab", "\xe2\x97\x8b", {}},
    {"broken_character",
     "\xc3"
     "a",
     {"a"}},
    {"stray_continuation",
     "\xa9"
     "b",
     {"b"}},
    {"overlong_blank", "\xc0\xa0", {}},
    {"overlong_three_bytes", "\xe0\x80\xa0", {}},
    {"surrogate", "\xed\xa0\x80", {}},
    {"cut_off_character", "\xe2\x95", {}},
};

// The row name becomes part of the test name, so it must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, KeySequences, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyParserTiming, LoneEscapeWaitsForTheDelay) {
    KeyParser parser;
    parser.feed("\x1b", 100);
    EXPECT_FALSE(parser.hasKey());
    // One millisecond before the deadline the Escape is still open, since a sequence could follow.
    // At the deadline itself, 100 plus the delay, it becomes a key.
    parser.timePassed(100 + KeyParser::kEscapeDelayMs - 1);
    EXPECT_FALSE(parser.hasKey());
    EXPECT_TRUE(parser.pending());
    EXPECT_EQ(parser.deadlineMs(), 100 + KeyParser::kEscapeDelayMs);
    parser.timePassed(100 + KeyParser::kEscapeDelayMs);
    EXPECT_EQ(show(drain(parser)), show({kEscapeKey}));
    EXPECT_FALSE(parser.pending());
}

TEST(KeyParserTiming, SequenceJustWithinTheDelayIsOneKey) {
    KeyParser parser;
    parser.feed("\x1b", 100);
    parser.feed("[A", 100 + KeyParser::kEscapeDelayMs - 1);
    EXPECT_EQ(show(drain(parser)), show({extendedKey(scan::Up)}));
}

TEST(KeyParserTiming, BytesJustAfterTheDelayAreKeysOfTheirOwn) {
    KeyParser parser;
    parser.feed("\x1b", 100);
    // No timePassed() comes in between: feed() itself has to settle the expired Escape from the
    // time it is given, before it looks at the new bytes. Otherwise "[A" would complete the
    // sequence and give Up.
    parser.feed("[A", 100 + KeyParser::kEscapeDelayMs);
    EXPECT_EQ(show(drain(parser)), show({kEscapeKey, "[", "A"}));
}

TEST(KeyParserTiming, EveryKnownSequenceSplitAnywhereIsStillOneKey) {
    for (const Case& c : kCases) {
        // Keeps the rows that start with Escape, can be cut and give one key. Rows such as Escape
        // and a letter give two keys, and unknown sequences none.
        if (c.bytes.size() < 2 || c.bytes[0] != '\x1b' || c.keys.size() != 1) {
            continue;
        }
        // Both parts are non-empty at each cut: the five bytes of "\x1b[15~" are cut after 1, 2, 3
        // and 4. The second part comes 10 ms after the first, which has to lie within the delay.
        for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
            KeyParser parser;
            parser.feed(c.bytes.substr(0, cut), 0);
            // A first part must not give a key early, or the rest would arrive as loose
            // characters.
            EXPECT_FALSE(parser.hasKey()) << c.name << " cut at " << cut;
            parser.feed(c.bytes.substr(cut), 10);
            parser.timePassed(1000);
            EXPECT_EQ(show(drain(parser)), show(c.keys)) << c.name << " cut at " << cut;
        }
    }
}

TEST(KeyParserTiming, PartialSequenceThatTimesOutIsSwallowed) {
    // Four cut escape sequences and one cut UTF-8 character. Unlike a lone Escape, they give no
    // key when the time runs out, and the x after them shows that the parser starts afresh.
    for (const std::string partial : {"\x1b[", "\x1b[1;5", "\x1bO", "\x1b[[", "\xe2\x95"}) {
        KeyParser parser;
        parser.feed(partial, 0);
        EXPECT_TRUE(parser.pending());
        parser.timePassed(KeyParser::kEscapeDelayMs);
        EXPECT_FALSE(parser.pending());
        parser.feed("x", 100);
        EXPECT_EQ(show(drain(parser)), show({"x"})) << show({partial});
    }
}

TEST(KeyParserTiming, OverLongSequenceIsSwallowedWithoutBeingKept) {
    const std::string digits(200, '1');
    // The sequence runs on to its final byte A, however many digits come before it. It is too long
    // to count as Up, so it gives nothing, and the b after it is a key again.
    EXPECT_EQ(show(parseAll("\x1b[" + digits + "Ab")), show({"b"}));
    KeyParser parser;
    // The same without a final byte: the parser is still inside the sequence, and only the timeout
    // gets it out.
    parser.feed("\x1b[" + digits, 0);
    EXPECT_TRUE(parser.pending());
    parser.timePassed(KeyParser::kEscapeDelayMs);
    parser.feed("q", 100);
    EXPECT_EQ(show(drain(parser)), show({"q"}));
}

// Escape and a byte within the delay that cannot go on as a sequence: the
// Escape is never lost, and nothing else is taken for Escape.
TEST(KeyParserTiming, EscapeAndAnyOtherByteWithinTheDelayKeepsTheEscape) {
    for (int byte = 0; byte < 256; ++byte) {
        // These three can go on as a sequence, so the checks below do not hold for them: Escape
        // with "[" or "O" is swallowed at the timeout, and a second Escape gives a second Escape
        // key.
        if (byte == 0x1b || byte == '[' || byte == 'O') {
            continue;
        }
        const Keys keys = parseAll(std::string{'\x1b', static_cast<char>(byte)});
        ASSERT_FALSE(keys.empty()) << byte;
        EXPECT_EQ(keys[0], kEscapeKey) << byte;
        // One key for the Escape and at most one for the byte: a letter gives two in all, a
        // dropped control such as 0x03 leaves just the Escape.
        EXPECT_LE(keys.size(), 2u) << byte << " " << show(keys);
        if (keys.size() == 2) {
            EXPECT_NE(keys[1], kEscapeKey) << byte;
        }
    }
}

// A terminal of single-byte characters: each byte past 127 is one key, the
// code page 437 byte the table gives; bytes without one are dropped.
TEST(KeyParserEightBit, BytesPast127AreCharactersOfTheTable) {
    // Indexed by the byte less 0x80, so 0xE9 is entry 105. Entries left at zero mean that the byte
    // has no character.
    std::array<std::uint8_t, 128> table{};
    table[0xE9 - 0x80] = 0x82;  // e acute
    table[0xC9 - 0x80] = 0x90;  // E acute
    table[0xA0 - 0x80] = 0xFF;  // no-break space
    table[0x85 - 0x80] = 0x0D;  // a byte whose glyph is a control: dropped
    KeyParser parser;
    // Has to come before the bytes are fed, which would otherwise be read as UTF-8.
    parser.setEightBitCharacters(table);
    // The UTF-8 form of e acute is two bytes without a character here.
    parser.feed("\xe9\xc9x\xa0\x85\xb6\x1b\xe9\xc3\xa9", 0);
    parser.timePassed(1000);
    // E9, C9, x and A0 give the first four keys. 85 maps to a control and B6 to nothing, so both
    // are dropped. Escape followed by E9 gives two keys, and the last two bytes, C3 and A9, have
    // no entry.
    EXPECT_EQ(show(drain(parser)), show({"\x82", "\x90", "x", "\xff", kEscapeKey, "\x82"}));
}

}  // namespace
}  // namespace brelquin
