#include "lamp/lamp_selector.h"

#include "text/outside_text.h"

#include <algorithm>
#include <charconv>

namespace tavirel {

namespace {

constexpr std::string_view kForms = "N, serial:S, port:P, all, or a device path";

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool allLetters(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

// One selector; error set when it is malformed.
LampSelector parseOne(std::string_view item, std::string& error) {
    LampSelector selector;
    selector.text = std::string(item);
    if (item == "all") return selector;
    if (allDigits(item)) {
        // Past the limit, or too long to count, it is out of range.
        std::size_t index = kMaxLampIndex + 1;
        const auto [end, status] = std::from_chars(item.data(), item.data() + item.size(), index);
        if (status != std::errc() || end != item.data() + item.size() || index > kMaxLampIndex) {
            error = "lamp index " + text::quoted(item) + " is out of range (at most " +
                    std::to_string(kMaxLampIndex) + ")";
            return selector;
        }
        selector.kind = LampSelector::Kind::Index;
        selector.index = index;
        return selector;
    }
    // "word:..." is a kind of selector, never a path: a path on any platform
    // has a separator before its first colon.
    if (const auto colon = item.find(':');
        colon != std::string_view::npos && allLetters(item.substr(0, colon))) {
        const std::string_view kind = item.substr(0, colon);
        const std::string_view value = item.substr(colon + 1);
        if (kind != "serial" && kind != "port") {
            error = "unknown lamp selector " + text::quoted(item) + " (" + std::string(kForms) + ")";
            return selector;
        }
        if (value.empty()) {
            error = "lamp selector " + text::quoted(item) + " needs a " +
                    (kind == "serial" ? "serial number" : "port");
            return selector;
        }
        selector.kind = kind == "serial" ? LampSelector::Kind::Serial : LampSelector::Kind::Port;
        selector.value = std::string(value);
        return selector;
    }
    selector.kind = LampSelector::Kind::Path;
    selector.value = std::string(item);
    return selector;
}

bool matches(const LampSelector& selector, const LampRecord& record) {
    switch (selector.kind) {
        case LampSelector::Kind::All: return true;
        case LampSelector::Kind::Index: return record.index == selector.index;
        case LampSelector::Kind::Serial: return !record.serial.empty() && record.serial == selector.value;
        case LampSelector::Kind::Port: return !record.port.empty() && record.port == selector.value;
        case LampSelector::Kind::Path: return record.path == selector.value;
    }
    return false;
}

}  // namespace

SelectorParse parseSelectors(std::string_view text) {
    SelectorParse parse;
    std::string_view rest = text;
    while (true) {
        const auto comma = rest.find(',');
        const std::string_view item = trimmed(rest.substr(0, comma));
        if (item.empty()) {
            parse.selectors.clear();
            parse.error = text.find(',') == std::string_view::npos
                              ? "empty lamp selector (" + std::string(kForms) + ")"
                              : "empty lamp selector in " + text::quoted(text);
            return parse;
        }
        parse.selectors.push_back(parseOne(item, parse.error));
        if (!parse.error.empty()) {
            parse.selectors.clear();
            return parse;
        }
        if (comma == std::string_view::npos) return parse;
        rest.remove_prefix(comma + 1);
    }
}

SelectorParse parseLampOption(std::string_view option, std::string_view value) {
    const std::string named = "option '" + std::string(option) + "'";
    if (value.empty()) return {{}, named + " needs a lamp (" + std::string(kForms) + ")"};
    SelectorParse parse = parseSelectors(value);
    if (!parse.error.empty()) parse.error = named + ": " + parse.error;
    return parse;
}

LampSelector pathSelector(std::string path) {
    LampSelector selector;
    selector.kind = LampSelector::Kind::Path;
    selector.text = path;
    selector.value = std::move(path);
    return selector;
}

std::string attachedText(std::span<const LampRecord> records) {
    std::string text;
    for (const LampRecord& record : records) {
        if (!record.listed()) continue;
        if (!text.empty()) text += ", ";
        text += std::to_string(record.index);
        const std::string selector = selectorOf(record);
        text += " " + text::shown(selector);
        if (selector != record.path) text += " (" + text::shown(record.path) + ")";
    }
    return text.empty() ? "none" : text;
}

LampChoice chooseLamps(std::span<const LampRecord> records, std::span<const LampSelector> selectors) {
    LampChoice choice;
    if (selectors.empty()) {
        if (!records.empty()) choice.lamps.push_back(records.front());
        return choice;
    }
    std::vector<bool> chosen(records.size(), false);
    std::vector<LampRecord> unlisted;
    for (const LampSelector& selector : selectors) {
        bool matched = false;
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (!matches(selector, records[i])) continue;
            chosen[i] = true;
            matched = true;
        }
        if (matched) continue;
        if (selector.kind == LampSelector::Kind::Path) {
            const bool again = std::any_of(unlisted.begin(), unlisted.end(),
                                           [&](const LampRecord& r) { return r.path == selector.value; });
            if (!again) unlisted.push_back(unlistedRecord(selector.value));
            continue;
        }
        choice.refusal =
            "no lamp matches " + text::quoted(selector.text) + "; attached: " + attachedText(records);
        return choice;
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (chosen[i]) choice.lamps.push_back(records[i]);
    }
    for (LampRecord& record : unlisted) choice.lamps.push_back(std::move(record));
    return choice;
}

}  // namespace tavirel
