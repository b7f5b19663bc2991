// The rules every JSON body of the management server API follows, in one
// place, as a small vocabulary that records use through their field lists
// (json_records.cpp).
//
// Writing: compact; a record's members in the order of its field list; map
// keys sorted; "<", ">" and "&" as \u003c, \u003e and \u0026; text that is
// not well-formed UTF-8 has each bad sequence replaced by U+FFFD.
//
// Reading: the body must be a JSON object nested at most 64 levels deep
// (an answer that is not UTF-8 has its bad sequences replaced by U+FFFD
// first, and so has an escaped surrogate without its other half). Keys
// match a field in any ASCII letter case; keys of no field are ignored; an
// absent key or a null leaves the field at its zero value. A value of
// another JSON type than the field's makes the whole body undecodable: a
// string for a number, a number with a fraction or an exponent or outside
// 64 bits for an integer, a number for a string, and so on. Of the keys of
// one object that differ at most in letter case (a field or a map entry
// named twice), only the one written last counts, whatever its value. A
// failure quotes the answer's text as excerpt() shows it.
//
// Bodies are written straight into their text, escaped as they go; answers
// are read with nlohmann-json, which throws; nothing is thrown out of this
// vocabulary.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/outside_text.h"
#include "common/result.h"
#include "common/text.h"

namespace qo::api::json {

// What is read: objects in a std::map, whose members never move, so that no
// value is copied while the document grows (a copy of a deeply nested value
// would recurse).
using Json = nlohmann::json;

// One member of a record: its JSON key and the field that holds it.
template <class Record, class Value>
struct Field {
    std::string_view key;
    Value Record::*member;
};
template <class Record, class Value>
Field(std::string_view, Value Record::*) -> Field<Record, Value>;

// Each record names its fields once, in the order they are written:
//   template <> struct FieldsOf<R> { static constexpr std::tuple list{Field{"key", &R::Member}, ...}; };
template <class Record>
struct FieldsOf;

template <class T>
concept JsonRecord = requires { FieldsOf<T>::list; };

// Text as well-formed UTF-8.
std::string wellFormed(std::string_view text);

// The parsed body; an error unless it is a JSON object.
Result<Json> parseObject(std::string_view body);

// Stands in for the body's string in a first pass that only counts, so
// that a long body is allocated once at its size, never moved as it grows.
struct LengthCounter {
    std::size_t length = 0;

    LengthCounter& operator+=(char) {
        ++length;
        return *this;
    }
    LengthCounter& operator+=(std::string_view text) {
        length += text.size();
        return *this;
    }
    void append(std::string_view text, std::size_t from, std::size_t count = std::string_view::npos) {
        length += std::min(count, text.size() - from);
    }
};

// Each writeJson appends one value, compact and with the escapes above, to
// `out`: a std::string or a LengthCounter.
template <class Out>
void writeJson(Out& out, std::string_view text);
// An empty list is written as null.
template <class Out>
void writeJson(Out& out, const std::vector<std::string>& texts);

template <class Out, JsonRecord Record>
void writeJson(Out& out, const Record& record);

template <class Out, class Value>
void writeJson(Out& out, const std::map<std::string, Value>& entries) {
    // Keys are made well-formed first, so that the written keys are the
    // sorted ones.
    std::map<std::string, const Value*> sorted;
    for (const auto& [key, value] : entries) sorted[wellFormed(key)] = &value;
    out += '{';
    std::string_view separator;
    for (const auto& [key, value] : sorted) {
        out += separator;
        writeJson(out, key);
        out += ':';
        writeJson(out, *value);
        separator = ",";
    }
    out += '}';
}

template <class Out, JsonRecord Record>
void writeJson(Out& out, const Record& record) {
    out += '{';
    std::string_view separator;
    std::apply(
        [&](const auto&... field) {
            ((out += separator, writeJson(out, field.key), out += ':', writeJson(out, record.*field.member),
              separator = ","),
             ...);
        },
        FieldsOf<Record>::list);
    out += '}';
}

// The record's body; an error only when memory runs out.
template <JsonRecord Record>
Result<std::string> encode(const Record& record) {
    try {
        LengthCounter counted;
        writeJson(counted, record);
        std::string body;
        body.reserve(counted.length);
        writeJson(body, record);
        return body;
    } catch (const std::exception& exception) {
        return Error(exception.what());
    }
}

// Reading a value into what a field holds: null leaves it as it was.
Outcome fromJson(const Json& value, std::string& text);
Outcome fromJson(const Json& value, bool& flag);
Outcome fromJson(const Json& value, std::int64_t& number);

// "expected <wanted>, found <what value is>"
Error mismatch(std::string_view wanted, const Json& value);

template <JsonRecord Record>
Outcome fromJson(const Json& value, Record& record);

// Entries are keyed as written; each value is read into a fresh one.
template <class Value>
Outcome fromJson(const Json& value, std::map<std::string, Value>& entries) {
    if (value.is_null()) return {};
    if (!value.is_object()) return mismatch("an object", value);
    for (const auto& [key, member] : value.items()) {
        Value entry{};
        QO_TRY_WRAP(fromJson(member, entry), excerpt(key, kQuotedCharacters));
        entries[key] = std::move(entry);
    }
    return {};
}

// Reads a member into the field whose key it matches, if any.
template <JsonRecord Record>
Outcome readMember(const std::string& key, const Json& member, Record& record) {
    Outcome read;
    std::apply(
        [&](const auto&... field) {
            (void)((equalsIgnoringAsciiCase(key, field.key) && (read = fromJson(member, record.*field.member), true)) ||
                   ...);
        },
        FieldsOf<Record>::list);
    return read;
}

template <JsonRecord Record>
Outcome fromJson(const Json& value, Record& record) {
    if (value.is_null()) return {};
    if (!value.is_object()) return mismatch("an object", value);
    for (const auto& [key, member] : value.items()) {
        QO_TRY_WRAP(readMember(key, member, record), key);
    }
    return {};
}

}  // namespace qo::api::json
