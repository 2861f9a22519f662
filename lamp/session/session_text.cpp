#include "lamp/session/session_text.h"

#include "lamp/session/signal_kinds.h"
#include "text/percent_encoding.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <sstream>

namespace tavirel {

namespace {

constexpr std::string_view kHeader = "tavirel-session 2";
constexpr std::string_view kNone = "-";

// The bytes a field keeps plain besides letters and digits: enough for paths
// and signal names to stay readable in the text.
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
    // Digits only, as the writer writes them; a sign is the caller's to read.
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

std::string_view clockName(CarriedClock clock) {
    return clock == CarriedClock::Session ? "session" : "wall";
}

void writeSignal(std::ostream& out, const CarriedSignal& signal) {
    out << "signal " << encode(signal.name) << ' ' << signal.priority << ' ' << commandText(signal.command)
        << ' ' << (signal.until ? std::to_string(*signal.until) : std::string(kNone)) << ' '
        << (signal.after ? commandText(*signal.after) : std::string(kNone)) << ' ' << signal.order << ' '
        << encode(signal.reason) << '\n';
}

std::optional<CarriedSignal> readSignal(std::string_view line) {
    const auto parts = fields(line);
    if (parts.size() != 7) return std::nullopt;
    CarriedSignal signal;
    const auto name = decode(parts[0]);
    // Only what a session takes, so only what the writer can have written.
    const auto priority = number<int>(parts[1]);
    const auto command = commandFrom(parts[2]);
    const auto order = number<std::uint64_t>(parts[5]);
    const auto reason = decode(parts[6]);
    if (!name || name->empty() || !priority || !priorityProblem(*priority).empty() || !command || !order ||
        !reason)
        return std::nullopt;
    signal.name = *name;
    signal.priority = *priority;
    signal.command = *command;
    if (parts[3] != kNone) {
        const auto ms = number<std::int64_t>(parts[3]);
        // Past the clocks' range (nanoseconds in 64 bits) the time would wrap
        // on the way in.
        constexpr auto kLatest =
            std::chrono::duration_cast<std::chrono::milliseconds>(SessionClock::duration::max()).count();
        if (!ms || *ms > kLatest) return std::nullopt;
        signal.until = *ms;
    }
    if (parts[4] != kNone) {
        signal.after = commandFrom(parts[4]);
        if (!signal.after) return std::nullopt;
    }
    signal.order = *order;
    signal.reason = *reason;
    return signal;
}

// The lines of a text, each ended; none when one is not.
std::optional<std::vector<std::string_view>> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        if (newline == std::string_view::npos) return std::nullopt;
        lines.push_back(text.substr(0, newline));
        text.remove_prefix(newline + 1);
    }
    return lines;
}

// Reads the lines of a text one by one, each "KEY VALUE".
class LineReader {
public:
    explicit LineReader(std::vector<std::string_view> lines) : lines_(std::move(lines)) {}
    [[nodiscard]] bool done() const { return next_ == lines_.size(); }
    // The value of the next line when it has that key; the line is then taken.
    std::optional<std::string_view> take(std::string_view key) {
        if (done()) return std::nullopt;
        const std::string_view line = lines_[next_];
        if (line.size() <= key.size() || !line.starts_with(key) || line[key.size()] != ' ')
            return std::nullopt;
        ++next_;
        return line.substr(key.size() + 1);
    }

private:
    std::vector<std::string_view> lines_;
    std::size_t next_ = 0;
};

std::optional<CarriedLamp> readLamp(LineReader& lines) {
    const auto pictureWord = lines.take("picture");
    const auto autoOffWord = lines.take("auto-off");
    const auto lampWord = lines.take("lamp");
    const auto lightsWord = lines.take("lights");
    const auto baseWord = lines.take("base");
    if (!pictureWord || !autoOffWord || !lampWord || !lightsWord || !baseWord) return std::nullopt;
    CarriedLamp lamp;
    const auto picture = pictureFromName(*pictureWord);
    const auto autoOff = flag(*autoOffWord);
    // No lamp is written "-"; an empty path spelt "%" is not what the writer writes.
    auto path = *lampWord == kNone ? std::optional<std::string>(std::string()) : decode(*lampWord);
    if (*lampWord != kNone && path && path->empty()) path.reset();
    const auto lights = lightsFrom(*lightsWord);
    if (*baseWord != kNone) {
        lamp.base = lightsFrom(*baseWord);
        if (!lamp.base) return std::nullopt;
    }
    if (!picture || !autoOff || !path || !lights) return std::nullopt;
    lamp.picture = *picture;
    lamp.autoOff = *autoOff;
    lamp.lampPath = std::move(*path);
    lamp.lights = *lights;
    return lamp;
}

std::optional<CarriedSession> readSession(LineReader& lines, CarriedClock clock) {
    const auto idWord = lines.take("session");
    const auto id = idWord ? decode(*idWord) : std::nullopt;
    if (!id) return std::nullopt;
    CarriedSession session;
    session.id = *id;
    if (clock == CarriedClock::Session) {
        session.lamp = readLamp(lines);
        if (!session.lamp) return std::nullopt;
    }
    while (const auto line = lines.take("signal")) {
        auto signal = readSignal(*line);
        if (!signal) return std::nullopt;
        // Holder first, as the writer writes them: each outranks the next.
        if (!session.board.empty()) {
            const CarriedSignal& previous = session.board.back();
            if (previous.priority < signal->priority ||
                (previous.priority == signal->priority && previous.order <= signal->order))
                return std::nullopt;
        }
        if (std::ranges::find(session.board, signal->name, &CarriedSignal::name) != session.board.end())
            return std::nullopt;
        // A kept text holds only what outlasts its holder.
        // A kept text holds only what outlasts its holder, named as any
        // caller must name a signal.
        if (clock == CarriedClock::Wall &&
            (!signalOutlastsHolder(signal->name) || signal->name.size() > kLongestSignalName ||
             !std::ranges::all_of(signal->name, signalNameCharacter)))
            return std::nullopt;
        session.board.push_back(std::move(*signal));
    }
    if (session.lamp && session.board.empty() == session.lamp->base.has_value()) return std::nullopt;
    if (clock == CarriedClock::Session) {
        while (const auto line = lines.take("source")) {
            const auto space = line->find(' ');
            if (space == std::string_view::npos) return std::nullopt;
            const std::string_view key = line->substr(0, space);
            const auto text = decode(line->substr(space + 1));
            const bool known = std::ranges::any_of(
                kSignalKinds, [&](const SignalKindInfo& kind) { return kind.name == key; });
            if (!known || !text) return std::nullopt;
            session.sources.push_back({std::string(key), *text});
        }
    }
    return session;
}

}  // namespace

std::string writeCarried(const CarriedState& state) {
    std::ostringstream out;
    out << kHeader << '\n' << "clock " << clockName(state.clock) << '\n';
    for (const CarriedSession& session : state.sessions) {
        out << "session " << encode(session.id) << '\n';
        if (const auto& lamp = session.lamp) {
            out << "picture " << pictureName(lamp->picture) << '\n'
                << "auto-off " << (lamp->autoOff ? 1 : 0) << '\n'
                << "lamp " << (lamp->lampPath.empty() ? std::string(kNone) : encode(lamp->lampPath)) << '\n'
                << "lights " << lightsText(lamp->lights) << '\n'
                << "base " << (lamp->base ? lightsText(*lamp->base) : std::string(kNone)) << '\n';
        }
        for (const CarriedSignal& signal : session.board) writeSignal(out, signal);
        for (const CarriedSource& source : session.sources)
            out << "source " << source.key << ' ' << encode(source.text) << '\n';
    }
    return out.str();
}

std::optional<CarriedState> readCarried(std::string_view text) {
    auto lines = linesOf(text);
    if (!lines || lines->size() < 2 || (*lines)[0] != kHeader) return std::nullopt;
    LineReader reader(std::move(*lines));
    (void)reader.take("tavirel-session");
    CarriedState state;
    const auto clock = reader.take("clock");
    if (clock == clockName(CarriedClock::Session)) {
        state.clock = CarriedClock::Session;
    } else if (clock == clockName(CarriedClock::Wall)) {
        state.clock = CarriedClock::Wall;
    } else {
        return std::nullopt;
    }
    while (!reader.done()) {
        auto session = readSession(reader, state.clock);
        if (!session) return std::nullopt;
        if (std::ranges::find(state.sessions, session->id, &CarriedSession::id) != state.sessions.end())
            return std::nullopt;
        state.sessions.push_back(std::move(*session));
    }
    return state;
}

}  // namespace tavirel
