// The session's state as one text, for a program that restarts in place (the
// Linux tray, to reach a tray host that came late). The text arrives through
// the environment, which any parent process may set, so only the exact form
// written here is taken, whole or not at all:
//
//   tavirel-session 1
//   picture red
//   auto-off 1
//   lamp /dev/hidraw0              the lamp the lights belong to ("-": none)
//   lights green=on,red=off,yellow=unknown
//   base -                         what comes back after the last signal
//   signal NAME PRIORITY COMMAND AUTO-OFF UNTIL AFTER ORDER REASON
//   source KEY TEXT
//
// NAME, the lamp's path and REASON are percent-encoded; COMMAND and AFTER are
// operation tokens (AFTER "-" for none, else TOKEN:AUTO-OFF); UNTIL is
// milliseconds on the session's clock, "-" for none.
#include "lamp/session/session.h"
#include "text/percent_encoding.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace tavirel {

namespace {

constexpr std::string_view kHeader = "tavirel-session 1";
constexpr std::string_view kNone = "-";

// The bytes a field keeps plain besides letters and digits: enough for paths
// and signal names to stay readable in the carried text.
constexpr std::string_view kPlain = "._/:=,-";

std::string encode(std::string_view text) {
    if (text.empty()) return "%";  // an empty field must still be a field
    return text::percentEncoded(text, kPlain);
}

std::optional<std::string> decode(std::string_view text) {
    // encode() writes an empty text as "%", and nothing else as an empty field.
    if (text.empty()) return std::nullopt;
    if (text == "%") return std::string();
    return text::percentDecoded(text, kPlain);
}

template <typename Number>
std::optional<Number> number(std::string_view text) {
    Number value{};
    // Digits only, as carry() writes them; a sign is the caller's to read.
    if (text.empty() || (text.size() > 1 && text[0] == '0') || text[0] == '+' || text[0] == '-')
        return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<bool> flag(std::string_view text) {
    if (text == "1") return true;
    if (text == "0") return false;
    return std::nullopt;
}

std::string lightsText(const Lights& lights) {
    std::string text;
    for (const Colour colour : kColours) {
        if (!text.empty()) text += ',';
        text += std::string(colourName(colour)) + "=" + std::string(lightStateName(lights.of(colour)));
    }
    return text;
}

std::optional<Lights> lightsFrom(std::string_view text) {
    Lights lights;
    for (const Colour colour : kColours) {
        const std::string key = std::string(colourName(colour)) + "=";
        if (!text.starts_with(key)) return std::nullopt;
        text.remove_prefix(key.size());
        const auto comma = text.find(',');
        const auto state = lightStateFromName(text.substr(0, comma));
        if (!state) return std::nullopt;
        lights.set(colour, *state);
        const bool last = colour == kColours.back();
        if (last != (comma == std::string_view::npos)) return std::nullopt;
        if (!last) text.remove_prefix(comma + 1);
    }
    return lights;
}

std::string commandText(const LampCommand& command) {
    return std::string(describe(command.operation).token) + (command.autoOff ? ":1" : ":0");
}

std::optional<LampCommand> commandFrom(std::string_view text) {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const OperationInfo* info = operationForToken(text.substr(0, colon));
    const auto autoOff = flag(text.substr(colon + 1));
    if (!info || !autoOff) return std::nullopt;
    return LampCommand{info->operation, *autoOff};
}

// Splits at single spaces; an empty field (two spaces) is malformed.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    while (true) {
        const auto space = line.find(' ');
        out.push_back(line.substr(0, space));
        if (space == std::string_view::npos) break;
        line.remove_prefix(space + 1);
    }
    return out;
}

}  // namespace

std::string Session::carry() const {
    std::ostringstream out;
    const LampService& lamp = controller_.service();
    out << kHeader << '\n'
        << "picture " << pictureName(picture_) << '\n'
        << "auto-off " << (controller_.autoOff() ? 1 : 0) << '\n'
        << "lamp " << (lamp.lightsPath().empty() ? std::string(kNone) : encode(lamp.lightsPath())) << '\n'
        << "lights " << lightsText(controller_.lights()) << '\n'
        << "base " << (board_.base() ? lightsText(*board_.base()) : std::string(kNone)) << '\n';
    for (const Signal& signal : board_.active()) {
        out << "signal " << encode(signal.name) << ' ' << signal.priority << ' '
            << commandText(signal.command) << ' '
            << (signal.until ? std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  signal.until->time_since_epoch())
                                                  .count())
                             : std::string(kNone))
            << ' ' << (signal.after ? commandText(*signal.after) : std::string(kNone)) << ' ' << signal.order
            << ' ' << encode(signal.reason) << '\n';
    }
    for (const auto& source : sources_)
        out << "source " << kindInfo(source->kind()).name << ' ' << encode(source->carry()) << '\n';
    return out.str();
}

bool Session::resume(std::string_view carried) {
    std::vector<std::string_view> lines;
    while (!carried.empty()) {
        const auto newline = carried.find('\n');
        if (newline == std::string_view::npos) return false;  // every line ends
        lines.push_back(carried.substr(0, newline));
        carried.remove_prefix(newline + 1);
    }
    constexpr std::size_t kFixedLines = 6;
    if (lines.size() < kFixedLines + sources_.size() || lines[0] != kHeader) return false;

    const auto line = [&](std::size_t index, std::string_view key) -> std::optional<std::string_view> {
        const std::string prefix = std::string(key) + " ";
        if (!lines[index].starts_with(prefix)) return std::nullopt;
        return lines[index].substr(prefix.size());
    };
    const auto pictureWord = line(1, "picture");
    const auto autoOffWord = line(2, "auto-off");
    const auto lampWord = line(3, "lamp");
    const auto lightsWord = line(4, "lights");
    const auto baseWord = line(5, "base");
    if (!pictureWord || !autoOffWord || !lampWord || !lightsWord || !baseWord) return false;
    const auto picture = pictureFromName(*pictureWord);
    const auto autoOff = flag(*autoOffWord);
    // No lamp is written "-"; an empty path spelt "%" is not what carry() writes.
    auto path = *lampWord == kNone ? std::optional<std::string>(std::string()) : decode(*lampWord);
    if (*lampWord != kNone && path && path->empty()) path.reset();
    const auto lights = lightsFrom(*lightsWord);
    std::optional<Lights> base;
    if (*baseWord != kNone) {
        base = lightsFrom(*baseWord);
        if (!base) return false;
    }
    if (!picture || !autoOff || !path || !lights) return false;

    std::vector<Signal> signals;
    std::size_t index = kFixedLines;
    for (; index < lines.size() && lines[index].starts_with("signal "); ++index) {
        const auto parts = fields(lines[index].substr(7));
        if (parts.size() != 7) return false;
        Signal signal;
        const auto name = decode(parts[0]);
        // Only what setSignal takes, so only what carry() can have written.
        const auto priority = number<int>(parts[1]);
        const auto command = commandFrom(parts[2]);
        const auto order = number<std::uint64_t>(parts[5]);
        const auto reason = decode(parts[6]);
        if (!name || name->empty() || !priority || !priorityProblem(*priority).empty() || !command ||
            !order || !reason)
            return false;
        // Holder first, as carry() writes them: each outranks the next.
        if (!signals.empty()) {
            const Signal& previous = signals.back();
            if (previous.priority < *priority || (previous.priority == *priority && previous.order <= *order))
                return false;
        }
        if (std::ranges::find(signals, *name, &Signal::name) != signals.end()) return false;
        signal.name = *name;
        signal.priority = *priority;
        signal.command = *command;
        if (parts[3] != kNone) {
            const auto ms = number<std::int64_t>(parts[3]);
            // Past the clock's range the time would wrap on the way in.
            constexpr auto kLatest =
                std::chrono::duration_cast<std::chrono::milliseconds>(SessionClock::duration::max()).count();
            if (!ms || *ms > kLatest) return false;
            signal.until = SessionClock::time_point(std::chrono::milliseconds(*ms));
        }
        if (parts[4] != kNone) {
            signal.after = commandFrom(parts[4]);
            if (!signal.after) return false;
        }
        signal.order = *order;
        signal.reason = *reason;
        signals.push_back(std::move(signal));
    }
    if ((signals.empty() && base) || (!signals.empty() && !base)) return false;
    if (lines.size() - index != sources_.size()) return false;
    std::vector<std::string> texts;
    for (const auto& source : sources_) {
        const auto text = line(index++, "source " + std::string(kindInfo(source->kind()).name));
        const auto decoded = text ? decode(*text) : std::nullopt;
        if (!decoded) return false;
        texts.push_back(*decoded);
    }
    // Whole or not at all: a source that refuses its text puts the ones
    // before it back as they were.
    std::vector<std::string> fresh;
    for (const auto& source : sources_) fresh.push_back(source->carry());
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        if (sources_[i]->restore(texts[i])) continue;
        for (std::size_t j = 0; j < i; ++j) (void)sources_[j]->restore(fresh[j]);
        return false;
    }

    controller_.setAutoOff(*autoOff);
    controller_.service().adopt(*path, *lights);
    board_.restore(std::move(signals), base);
    picture_ = *picture;
    shell_.showPicture(picture_);
    refreshView();
    // What the sources follow may have changed while the program restarted.
    (void)lookAgain();
    return true;
}

}  // namespace tavirel
