// The JSON rules as bytes: what the request bodies look like, and which
// answers read as what.
#include "api/json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/result_matchers.h"

namespace qo::api {
namespace {

using qo::testing::HasMessage;
using qo::testing::HoldsValue;
using qo::testing::IsOk;
using ::testing::Not;

// The agents are listed with winlogbeat first, while the expected body starts with filebeat, so
// the sorting is visible. Their versions end in different line breaks, which must reach the body
// escaped and not trimmed.
PutStatusRequest sampleStatus() {
    return PutStatusRequest{
        .Hostname = "host-1",
        .NodeID = "00010203-0405-4607-8809-0a0b0c0d0e0f",
        .OsType = "windows",
        .OsVersion = "Microsoft Windows 10 10.0.18362",
        .Version = "1.0.29264",
        .Agents = {{"winlogbeat", {.Version = "winlogbeat 8.1.0\n", .State = "stopped"}},
                   {"filebeat", {.Version = "filebeat 8.1.0\r\n", .State = "running"}}},
        .EventLogChannels = {"Application", "System"},
    };
}

// The comparison is of the whole text, so a renamed member, another order or added white space
// fails it.
TEST(RequestBody, RegistrationMembersInOrder) {
    const RegisterAgentRequest body{.Hostname = "host-1",
                                    .NodeID = "00010203-0405-4607-8809-0a0b0c0d0e0f",
                                    .OsType = "windows",
                                    .OsVersion = "Microsoft Windows 10 10.0.18362",
                                    .Version = "1.0.29264"};
    EXPECT_EQ(encodeJson(body).value(),
              R"({"hostname":"host-1","node_id":"00010203-0405-4607-8809-0a0b0c0d0e0f","os_type":"windows",)"
              R"("os_version":"Microsoft Windows 10 10.0.18362","version":"1.0.29264"})");
}

// The status body begins with the same five members as the registration, then adds the agents as
// an object keyed by name and the channels as an array.
TEST(RequestBody, StatusMembersInOrderAndAgentsSorted) {
    EXPECT_EQ(encodeJson(sampleStatus()).value(),
              R"({"hostname":"host-1","node_id":"00010203-0405-4607-8809-0a0b0c0d0e0f","os_type":"windows",)"
              R"("os_version":"Microsoft Windows 10 10.0.18362","version":"1.0.29264",)"
              R"("agents":{"filebeat":{"version":"filebeat 8.1.0\r\n","state":"running"},)"
              R"("winlogbeat":{"version":"winlogbeat 8.1.0\n","state":"stopped"}},)"
              R"("win_evt_channels":["Application","System"]})");
}

TEST(RequestBody, AgentKeysSortedByteWise) {
    PutStatusRequest status = sampleStatus();
    // The bytes decide the order: B is 0x42, _ is 0x5F, a is 0x61, b is 0x62 and the accented
    // letter starts with 0xC3. A comparison that ignored case would put B beside b, and one of
    // signed chars would put 0xC3 first.
    status.Agents = {{"b", {}}, {"B", {}}, {"a", {}}, {"\xC3\xA9", {}}, {"_", {}}};
    const std::string body = encodeJson(status).value();
    EXPECT_THAT(body, ::testing::HasSubstr(R"("agents":{"B":{"version":"","state":""},"_":{"version":"","state":""},)"
                                           R"("a":{"version":"","state":""},"b":{"version":"","state":""},)"
                                           "\"\xC3\xA9\":{\"version\":\"\",\"state\":\"\"}},"));
}

// The input is a std::string and not a C string, so that a case can hold a NUL.
struct TextCase {
    const char* name;
    std::string text;
    std::string written;  // as it appears between the quotes
};

// Each text goes through a field of its own and a channel and an agent key,
// so every place a text can be written follows the same rules.
TEST(RequestBody, TextsEscapedAndMadeWellFormed) {
    const std::vector<TextCase> cases = {
        {"markup", "<b>a & b</b>", R"(\u003cb\u003ea \u0026 b\u003c/b\u003e)"},
        {"quote and backslash", "say \"C:\\x\"", R"(say \"C:\\x\")"},
        {"control characters", "a\nb\tc\r\x01\x1f", R"(a\nb\tc\r\u0001\u001f)"},
        {"backspace and form feed", "\b\f", R"(\b\f)"},
        {"DEL and slash as they are", "a\x7f/b", "a\x7f/b"},
        {"non-ASCII stays UTF-8", "Microsoft-Windows-D\xC3\xA9mo/Operational \xF0\x9F\x98\x80",
         "Microsoft-Windows-D\xC3\xA9mo/Operational \xF0\x9F\x98\x80"},
        {"stray byte", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"cut-short sequence at the end", "a\xE2\x82", "a\xEF\xBF\xBD"},
        {"encoded surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD"},
        {"overlong slash", "\xC0\xAF", "\xEF\xBF\xBD"},
        {"NUL", std::string("a\0b", 3), R"(a\u0000b)"},
    };
    for (const TextCase& c : cases) {
        // The members left out of the initializer are empty strings, and they are still written,
        // as "".
        const RegisterAgentRequest registration{.Hostname = c.text};
        EXPECT_EQ(encodeJson(registration).value(),
                  R"({"hostname":")" + c.written + R"(","node_id":"","os_type":"","os_version":"","version":""})")
            << c.name;

        PutStatusRequest status;
        // The same text is used as map key, version and channel name, so an escape applied to
        // values but not to keys would show up.
        status.Agents = {{c.text, {.Version = c.text, .State = ""}}};
        status.EventLogChannels = {c.text};
        EXPECT_EQ(encodeJson(status).value(), R"({"hostname":"","node_id":"","os_type":"","os_version":"","version":"",)"
                                              R"("agents":{")" + c.written + R"(":{"version":")" + c.written +
                                                  R"(","state":""}},"win_evt_channels":[")" + c.written + R"("]})")
            << c.name;
    }
}

// The two empty containers differ on the wire: an empty channel list is written as null, an empty
// agent map as {}. Code that unifies them changes the request body.
TEST(RequestBody, NoChannelsWrittenAsNullAndNoAgentsAsEmptyObject) {
    EXPECT_EQ(encodeJson(PutStatusRequest{}).value(),
              R"({"hostname":"","node_id":"","os_type":"","os_version":"","version":"","agents":{},)"
              R"("win_evt_channels":null})");
}

// The helper starts from a default answer, so comparing with its result also checks that decoding
// touched no other field.
PutStatusResponse withInterval(std::int64_t seconds) {
    PutStatusResponse answer;
    answer.Agent.CheckInterval = seconds;
    return answer;
}

PutStatusResponse withVersion(std::string version) {
    PutStatusResponse answer;
    answer.Version = std::move(version);
    return answer;
}

// An absent expected value stands for any failure; the wording of failures is checked in a test of
// its own.
struct AnswerCase {
    const char* name;
    std::string body;
    std::optional<PutStatusResponse> read;  // nullopt: undecodable
};

TEST(StatusAnswer, ReadsUnderTheRules) {
    PutStatusResponse full;
    full.Version = "1.0.30000";
    full.UpdateURL = "/download/agent.zip";
    full.Agent.InsecureSkipVerify = true;
    full.Agent.CheckInterval = 60;
    // The winlogbeat entry of the body gives only a state, so its other two fields must come out
    // empty.
    full.Agent.Agents = {{"filebeat", {.ConfigVersion = "3", .Version = "8.1.0", .State = "running"}},
                         {"winlogbeat", {.ConfigVersion = "", .Version = "", .State = "stopped"}}};
    // Field names match in any letter case, but the agent names are data: FileBeat must stay
    // FileBeat and not turn into filebeat.
    PutStatusResponse mixedCase;
    mixedCase.Agent.CheckInterval = 60;
    mixedCase.Agent.Agents = {{"FileBeat", {.ConfigVersion = "3", .Version = "", .State = ""}}};
    // FileBeat and filebeat count as one key in the answer. Only the later one is kept, under its
    // own spelling, and the state "a" of the earlier one is gone.
    PutStatusResponse laterEntry;
    laterEntry.Agent.Agents = {{"filebeat", {.ConfigVersion = "", .Version = "", .State = "b"}}};
    // A null detail still creates the map entry, with empty fields; it does not remove the agent
    // from the map.
    PutStatusResponse nullDetail;
    nullDetail.Agent.Agents = {{"filebeat", {}}};
    // The two limits are accepted as they are, and the cases one step beyond each of them must
    // fail rather than wrap round or saturate.
    constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();

    // The order of members in the text decides between spellings of one key:
    // "version":"a","VERSION":"b","version":"c" reads as c, because the last one written counts. A
    // later null counts as well and puts the field back to its zero value. Integers are judged by
    // how they are written, so 60.0 and 6e1 are refused although both are whole numbers, while -0
    // reads as 0. An error anywhere refuses the entire answer, even a number such as 1e400 under a
    // key that is otherwise ignored.
    const std::vector<AnswerCase> cases = {
        {"zero values written out",
         R"({"version":"","update_url":"","agent":{"insecure_skip_verify":false,"check_interval_seconds":0,"agents":{}}})",
         PutStatusResponse{}},
        {"every field",
         R"({"version":"1.0.30000","update_url":"/download/agent.zip","agent":{"insecure_skip_verify":true,)"
         R"("check_interval_seconds":60,"agents":{"filebeat":{"configVersion":"3","version":"8.1.0","state":"running"},)"
         R"("winlogbeat":{"state":"stopped"}}}})",
         full},
        {"empty object", "{}", PutStatusResponse{}},
        {"white space around", " \r\n\t{ \"version\" : \"2\" }\n", withVersion("2")},
        {"keys in any letter case, map keys kept as written",
         R"({"AGENT":{"Check_Interval_SECONDS":60,"Agents":{"FileBeat":{"CONFIGVERSION":"3"}}}})", mixedCase},
        {"nulls leave zero values", R"({"version":null,"update_url":null,"agent":null})", PutStatusResponse{}},
        {"null fields of the agent",
         R"({"agent":{"insecure_skip_verify":null,"check_interval_seconds":null,"agents":null}})", PutStatusResponse{}},
        {"null detail is a zero detail", R"({"agent":{"agents":{"filebeat":null}}})", nullDetail},
        {"unknown keys ignored, nested or not",
         R"({"extra":{"deep":[1,{"x":null},"y",2.5,true]},"version":"2","agent":{"more":{"version":5}}})",
         withVersion("2")},
        {"escapes decoded", R"({"version":"a\n\"b\"\u00e9\u003c\ud83d\ude00"})",
         withVersion("a\n\"b\"\xC3\xA9<\xF0\x9F\x98\x80")},
        {"a stray byte read as U+FFFD", "{\"version\":\"a\xFF" "b\"}", withVersion("a\xEF\xBF\xBD" "b")},
        {"a later spelling wins", R"({"version":"a","VERSION":"b"})", withVersion("b")},
        {"a later spelling wins either way", R"({"VERSION":"b","version":"a"})", withVersion("a")},
        {"a later null of another spelling counts too", R"({"version":"a","Version":null})", PutStatusResponse{}},
        {"map keys of two spellings: the later counts",
         R"({"agent":{"agents":{"FileBeat":{"state":"a"},"filebeat":{"state":"b"}}}})", laterEntry},
        {"a key repeated exactly keeps its later value", R"({"version":"a","version":null})", PutStatusResponse{}},
        {"a repeated key counts where it was written last", R"({"version":"a","VERSION":"b","version":"c"})",
         withVersion("c")},
        {"negative interval read as written", R"({"agent":{"check_interval_seconds":-1}})", withInterval(-1)},
        {"largest 64-bit integer", R"({"agent":{"check_interval_seconds":9223372036854775807}})",
         withInterval(kInt64Max)},
        {"smallest 64-bit integer", R"({"agent":{"check_interval_seconds":-9223372036854775808}})",
         withInterval(kInt64Min)},
        {"minus zero", R"({"agent":{"check_interval_seconds":-0}})", withInterval(0)},
        {"interval with a fraction", R"({"agent":{"check_interval_seconds":60.5}})", std::nullopt},
        {"interval with a zero fraction", R"({"agent":{"check_interval_seconds":60.0}})", std::nullopt},
        {"interval with an exponent", R"({"agent":{"check_interval_seconds":6e1}})", std::nullopt},
        {"interval as text", R"({"agent":{"check_interval_seconds":"60"}})", std::nullopt},
        {"interval of 2^63", R"({"agent":{"check_interval_seconds":9223372036854775808}})", std::nullopt},
        {"interval of 2^64", R"({"agent":{"check_interval_seconds":18446744073709551616}})", std::nullopt},
        {"interval below -2^63", R"({"agent":{"check_interval_seconds":-9223372036854775809}})", std::nullopt},
        {"interval as a boolean", R"({"agent":{"check_interval_seconds":true}})", std::nullopt},
        {"version as a number", R"({"version":5})", std::nullopt},
        {"version as an object", R"({"version":{}})", std::nullopt},
        {"flag as text", R"({"agent":{"insecure_skip_verify":"true"}})", std::nullopt},
        {"flag as a number", R"({"agent":{"insecure_skip_verify":1}})", std::nullopt},
        {"agent as an array", R"({"agent":[]})", std::nullopt},
        {"agent as text", R"({"agent":"x"})", std::nullopt},
        {"agents as an array", R"({"agent":{"agents":[]}})", std::nullopt},
        {"detail as text", R"({"agent":{"agents":{"filebeat":"running"}}})", std::nullopt},
        {"detail field of another type", R"({"agent":{"agents":{"filebeat":{"state":4}}}})", std::nullopt},
        {"a wrong type after good members", R"({"version":"1","update_url":"/u","agent":{"check_interval_seconds":"1"}})",
         std::nullopt},
        {"top-level array", R"([{"version":"1"}])", std::nullopt},
        {"top-level null", "null", std::nullopt},
        {"top-level text", R"("{}")", std::nullopt},
        {"top-level number", "5", std::nullopt},
        {"empty body", "", std::nullopt},
        {"white space alone", " \n", std::nullopt},
        {"cut short", R"({"version":"1")", std::nullopt},
        {"trailing garbage", "{} x", std::nullopt},
        {"two objects", "{}{}", std::nullopt},
        {"comment", "{/* no */}", std::nullopt},
        {"single quotes", "{'version':'1'}", std::nullopt},
        {"trailing comma", R"({"version":"1",})", std::nullopt},
        {"lone surrogate escape read as U+FFFD", R"({"version":"\ud800"})", withVersion("\xEF\xBF\xBD")},
        {"number overflowing a double", R"({"extra":1e400})", std::nullopt},
    };
    for (const AnswerCase& c : cases) {
        const Result<PutStatusResponse> read = decodeJson<PutStatusResponse>(c.body);
        if (c.read) {
            // The assertion guards the dereference below it. It also ends the whole test, so later
            // cases do not run after a body that unexpectedly fails to decode.
            ASSERT_THAT(read, IsOk()) << c.name;
            EXPECT_EQ(*read, *c.read) << c.name;
        } else {
            EXPECT_THAT(read, Not(IsOk())) << c.name;
        }
    }
}

// The message leads from the outermost key to the faulty value, joined by colons, and ends with
// the type expected and the type found.
TEST(StatusAnswer, FailureSaysWhereAndWhat) {
    struct Case {
        std::string body;
        std::string message;
    };
    // The path repeats the keys as the answer spelled them, hence Agent and CHECK_INTERVAL_SECONDS
    // in the second case. In the fourth, the null state is accepted and the array under version is
    // what gets reported. A fraction and an integer out of range have separate messages: 60.5
    // gives the first, 9223372036854775808, one above the largest signed value, the second.
    const std::vector<Case> cases = {
        {R"({"agent":{"check_interval_seconds":60.5}})",
         "agent: check_interval_seconds: expected an integer, found a number with a fraction, an exponent or more "
         "than 64 bits"},
        {R"({"Agent":{"CHECK_INTERVAL_SECONDS":"60"}})", "Agent: CHECK_INTERVAL_SECONDS: expected an integer, found a string"},
        {R"({"agent":{"check_interval_seconds":9223372036854775808}})",
         "agent: check_interval_seconds: expected an integer of 64 bits, found one out of its range"},
        {R"({"agent":{"agents":{"filebeat":{"state":null,"version":[]}}}})",
         "agent: agents: filebeat: version: expected a string, found an array"},
        {"[]", "expected an object, found an array"},
        {"null", "expected an object, found null"},
    };
    for (const Case& c : cases) EXPECT_THAT(decodeJson<PutStatusResponse>(c.body), HasMessage(c.message)) << c.body;
    // Only the position is compared, as the rest of the message is the parser's own wording.
    EXPECT_THAT(decodeJson<PutStatusResponse>(""), HasMessage(::testing::StartsWith("parse error at line 1, column 1")));
}

// Some servers cut text inside a character; the rest of the answer counts.
TEST(StatusAnswer, EscapedSurrogateWithoutItsOtherHalfReadsAsReplacement) {
    // These are the three UTF-8 bytes of U+FFFD, the replacement character.
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        // The cases use raw literals, so the decoder receives the backslash and the letters after
        // it and not a character already converted by the compiler.
        std::string written;  // between the quotes of "version"
        std::string read;
    };
    const Case cases[] = {
        {"high alone", R"(\ud800)", replacement},
        {"low alone, text around", R"(a\udc00b)", "a" + replacement + "b"},
        {"upper-case digits", R"(\uDBFF.)", replacement + "."},
        {"two highs", R"(\ud800\ud800)", replacement + replacement},
        {"low before high", R"(\udc00\ud800)", replacement + replacement},
        {"high before another escape", R"(\ud800\n)", replacement + "\n"},
        {"a pair kept", R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},
        {"an escaped backslash is no escape", R"(\\ud800)", R"(\ud800)"},
        {"after an escaped quote", R"(\"\ud800)", "\"" + replacement},
    };
    for (const Case& c : cases) {
        EXPECT_THAT(decodeJson<PutStatusResponse>(R"({"version":")" + c.written + R"("})"),
                    HoldsValue(withVersion(c.read)))
            << c.name;
    }
    // Map keys get the same repair as values, so the agent is kept under a name that ends in the
    // replacement character.
    PutStatusResponse keyed;
    keyed.Agent.Agents = {{"file" + replacement, {}}};
    EXPECT_THAT(decodeJson<PutStatusResponse>(R"({"agent":{"agents":{"file\udbff":null}}})"), HoldsValue(keyed));
    // The repair covers complete escapes alone; one with two hex digits instead of four is a
    // syntax error and refuses the answer.
    EXPECT_THAT(decodeJson<PutStatusResponse>(R"({"version":"\ud8"})"), Not(IsOk()));
}

// The reader refuses a deep answer at its 65th level, before the document
// grows with its depth; nesting costs it no stack either way.
TEST(StatusAnswer, NestingDeeperThan64LevelsIsRefused) {
    // For a depth of 2 this gives [[]], so the nesting equals the argument exactly.
    const auto arrays = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // For a depth of 2 this gives {"a":{"a":null}}; the null inside adds no level.
    const auto objects = [](std::size_t depth) {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i) text += R"({"a":)";
        return text + "null" + std::string(depth, '}');
    };
    const std::string refused = "nested deeper than 64 levels";
    // The answer's own object is the first level.
    EXPECT_THAT(decodeJson<PutStatusResponse>(R"({"extra":)" + arrays(63) + R"(,"version":"2"})"),
                HoldsValue(withVersion("2")));
    // The outer object and 63 nested ones make 64 levels, the most that is accepted. Objects and
    // arrays count alike, and a member after the deep part is still read.
    EXPECT_THAT(decodeJson<PutStatusResponse>(R"({"extra":)" + objects(63) + R"(,"version":"2"})"),
                HoldsValue(withVersion("2")));
    // One more level makes 65 with the outer object. The depth is refused even though the key
    // holding it is unknown and would otherwise be ignored.
    EXPECT_THAT(decodeJson<PutStatusResponse>(R"({"extra":)" + arrays(64) + "}"), HasMessage(refused));
    EXPECT_THAT(decodeJson<PutStatusResponse>(R"({"extra":)" + objects(64) + "}"), HasMessage(refused));
    EXPECT_THAT(decodeJson<PutStatusResponse>(R"({"extra":)" + arrays(20000) + "}"), HasMessage(refused));
    // The brackets are never closed, so a reader that went on to the end would report a syntax
    // error. Getting the depth message shows that it stopped earlier, and that the error code
    // reader keeps the same limit.
    EXPECT_THAT(decodeErrorCode(R"({"code":"x","extra":)" + std::string(1000000, '[')), HasMessage(refused));
}

// A failure quotes the answer's text in part, its control characters
// escaped: the message goes to the event log.
TEST(StatusAnswer, FailureQuotesAtMost200CharactersOfTheAnswer) {
    // Far more text than a message may quote, so that the cut and the count of what was left out
    // can both be checked.
    const std::string letters(40000, 'A');
    struct Case {
        const char* name;
        std::string body;
        std::string message;
    };
    // In the first case the 9 characters before the letters and the 40000 letters make 40009, and
    // the missing quote is noticed at column 40010. The text read is the opening quote and the
    // letters, 40001 characters: 200 are quoted and 39801 counted as cut. The number, a 1 and
    // 40000 zeros, gives the same sum. In the last case the column counts bytes, 9 and 5 before
    // column 15, although U+009B is one character of two bytes.
    const Case cases[] = {
        {"unclosed text", R"({"code":")" + letters,
         "parse error at line 1, column 40010: syntax error while parsing value - invalid string: missing closing "
         "quote; last read: '\"" + std::string(199, 'A') + "... (39801 characters cut)'"},
        {"number too large", R"({"code":1)" + std::string(40000, '0') + "}",
         "number overflow parsing '1" + std::string(199, '0') + "... (39801 characters cut)'"},
        {"control characters in the text read", "{\"code\":\"\xC2\x9B" "1m\x7F",
         "parse error at line 1, column 15: syntax error while parsing value - invalid string: missing closing "
         "quote; last read: '\"\\u009B1m\\x7F'"},
    };
    for (const Case& c : cases) {
        const Result<std::optional<std::string>> code = decodeErrorCode(c.body);
        // The check comes first because the next line reads the error, which a successful result
        // does not have.
        ASSERT_FALSE(code.ok()) << c.name;
        EXPECT_EQ(code.error().message(), c.message) << c.name;
    }
    // Keys in the path come from the answer too and are cut in the same way, here to 200 of 40000
    // letters. The reason after the key stays whole, so the message still says what was wrong.
    EXPECT_THAT(decodeJson<PutStatusResponse>(R"({"agent":{"agents":{")" + letters + R"(":5}}})"),
                HasMessage("agent: agents: " + std::string(200, 'A') +
                           "... (39800 characters cut): expected an object, found an integer"));
}

// Both lists below use this type; in the first, the member config holds the expected id.
struct ConfigCase {
    const char* name;
    std::string body;
    std::optional<std::string> config;
};

TEST(SmallAnswers, RegistrationAndConfigRead) {
    // A missing or null id reads as an empty one and is no decoding error, so whoever takes the
    // answer has to deal with an empty id. An id of another type refuses the answer.
    const std::vector<ConfigCase> ids = {
        {"id", R"({"id":"abc-123"})", "abc-123"},
        {"id in capitals among others", R"({"name":"x","ID":"abc"})", "abc"},
        {"no id", "{}", ""},
        {"null id", R"({"id":null})", ""},
        {"numeric id", R"({"id":5})", std::nullopt},
        {"id as an object", R"({"id":{"value":"abc"}})", std::nullopt},
        {"not an object", R"(["abc"])", std::nullopt},
    };
    for (const ConfigCase& c : ids) {
        const Result<RegisterAgentResponse> read = decodeJson<RegisterAgentResponse>(c.body);
        if (c.config) {
            ASSERT_THAT(read, IsOk()) << c.name;
            EXPECT_EQ(read->ID, *c.config) << c.name;
        } else {
            EXPECT_THAT(read, Not(IsOk())) << c.name;
        }
    }
    // The config follows the rules of the id: any letter case of the key, empty when missing,
    // refused when it is not text. Its line breaks, both \n and \r\n, come through unchanged.
    const std::vector<ConfigCase> configs = {
        {"multi-line", R"({"config":"filebeat.inputs:\n- type: log\r\n  paths: [\"C:\\\\logs\\\\*.log\"]\n"})",
         "filebeat.inputs:\n- type: log\r\n  paths: [\"C:\\\\logs\\\\*.log\"]\n"},
        {"config in mixed case", R"({"Config":"a: 1"})", "a: 1"},
        {"no config", "{}", ""},
        {"config as a number", R"({"config":1})", std::nullopt},
    };
    for (const ConfigCase& c : configs) {
        const Result<GetAgentConfigResponse> read = decodeJson<GetAgentConfigResponse>(c.body);
        if (c.config) {
            ASSERT_THAT(read, IsOk()) << c.name;
            EXPECT_EQ(read->Config, *c.config) << c.name;
        } else {
            EXPECT_THAT(read, Not(IsOk())) << c.name;
        }
    }
}

// Unlike the other answers, the error code demands the exact key. There are three outcomes: a
// failure when the body is no JSON object, success without a code, and success with one.
TEST(ErrorCode, ReadOnlyInItsExactSpellingAndAsText) {
    struct Case {
        const char* name;
        std::string body;
        // The inner optional is empty when the object was read but holds no usable code.
        std::optional<std::optional<std::string>> code;  // outer nullopt: not a JSON object
    };
    // A CODE written after a good code hides it: the two count as one key, the last one stands,
    // and its spelling is not the exact one. A code that is a number or null is treated as missing
    // and not as an error, so the caller can still act on the status alone.
    const std::vector<Case> cases = {
        {"code", R"({"code":"orchestrator_not_found"})", std::optional<std::string>("orchestrator_not_found")},
        {"code among others", R"({"message":"gone","code":"other"})", std::optional<std::string>("other")},
        {"code repeated", R"({"code":"a","code":"b"})", std::optional<std::string>("b")},
        {"key in capitals", R"({"CODE":"orchestrator_not_found"})", std::optional<std::string>()},
        {"key in capitals written last", R"({"code":"orchestrator_not_found","CODE":"x"})", std::optional<std::string>()},
        {"code as a number", R"({"code":404})", std::optional<std::string>()},
        {"code null", R"({"code":null})", std::optional<std::string>()},
        {"no code", "{}", std::optional<std::string>()},
        {"empty body", "", std::nullopt},
        {"array", R"([{"code":"orchestrator_not_found"}])", std::nullopt},
        {"html", "<html>Not Found</html>", std::nullopt},
    };
    for (const Case& c : cases) {
        const Result<std::optional<std::string>> code = decodeErrorCode(c.body);
        // This tests the outer optional; the inner one is compared as a whole below, so an absent
        // code and an empty text stay different.
        if (c.code) {
            ASSERT_THAT(code, IsOk()) << c.name;
            EXPECT_EQ(*code, *c.code) << c.name;
        } else {
            EXPECT_THAT(code, Not(IsOk())) << c.name;
        }
    }
}

}  // namespace
}  // namespace qo::api
