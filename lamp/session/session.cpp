#include "lamp/session/session.h"

#include "lamp/command_table.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace tavirel {

namespace {

constexpr std::string_view kTipSeparator = " \u2014 ";
constexpr std::string_view kEnding = "the tray program is ending";

std::string queueFull() {
    return "the tray program has " + std::to_string(Session::kQueueBound) + " commands waiting";
}

}  // namespace

Session::Session(HidPlatform& platform, SessionShell& shell, EndPolicy end, Clock clock)
    : shell_(shell), end_(end), clock_(std::move(clock)), controller_(platform, *this) {
    view_.tip = std::string(kTrayTip);
    // A session holds its lamp: it times what the lamp cannot (a keep-alive,
    // a blink's phases) on its own clock, in its tick.
    controller_.service().setHostTimed(true, clock_);
}

Session::~Session() {
    for (Work& work : queue_) {
        if (work.refuse) work.refuse(kEnding);
    }
}

void Session::addSource(std::unique_ptr<SessionSource> source) {
    sources_.push_back(std::move(source));
}

void Session::start() {
    submit({[this] {
                controller_.probeLamp();
                for (auto& source : sources_) source->update(*this);
            },
            {}});
}

Session::Admission Session::menu(CommandId id) {
    return submit({[this, id] { (void)controller_.onCommand(id); }, {}});
}

Session::Admission Session::handOver(LampCommand command, Done done) {
    auto shared = std::make_shared<Done>(std::move(done));
    return submit({[this, command, shared] {
                       const CommandResult result =
                           controller_.runLampCommand(command.operation, command.autoOff);
                       answerAfterView(shared, {result, {}});
                   },
                   [shared](std::string_view why) {
                       if (*shared) (*shared)({std::nullopt, std::string(why)});
                   }});
}

std::optional<CommandResult> Session::handOverNow(LampCommand command) {
    if (running_ || ended_ || !queue_.empty()) return std::nullopt;
    std::optional<CommandResult> result;
    (void)handOver(command, [&result](const Outcome& outcome) { result = outcome.result; });
    return result;
}

Session::Admission Session::lookAgain() {
    return submit({[this] {
                       for (auto& source : sources_) source->update(*this);
                   },
                   {}});
}

std::optional<bool> Session::probeNow() {
    if (running_ || ended_ || !queue_.empty()) return std::nullopt;
    bool found = false;
    (void)submit({[this, &found] { found = controller_.service().probe(); }, {}});
    return found;
}

Session::Admission Session::lampsChanged() {
    return submit({[this] {
                       LampService& lamp = controller_.service();
                       const std::string pathBefore = lamp.lightsPath();
                       const std::optional<std::string> pluggingBefore = lamp.lightsPlugging();
                       if (!lamp.probe()) return;
                       const bool returned = pathBefore.empty() || pathBefore != lamp.lightsPath() ||
                                             (pluggingBefore && pluggingBefore != lamp.lightsPlugging());
                       if (!returned) return;
                       const Lights wanted = lamp.wanted();
                       const bool lit = std::ranges::any_of(kColours, [&](Colour colour) {
                           return wanted.of(colour) == LightState::On ||
                                  wanted.of(colour) == LightState::Blink;
                       });
                       if (lit) (void)runCommands(putBackCommands(wanted));
                   },
                   {}});
}

Session::Admission Session::anotherProgramDrove() {
    return submit({[this] { controller_.service().forgetLights(); }, {}});
}

Session::Admission Session::tick(Done done) {
    auto shared = std::make_shared<Done>(std::move(done));
    return submit({[this, shared] {
                       const CommandResult result =
                           runCommands(board_.expire(clock_(), controller_.service().wanted()));
                       // A report the lamp needs from the host now, unless a
                       // command just sent it its state afresh.
                       if (const auto due = controller_.service().timedDue(); due && *due <= clock_())
                           (void)controller_.service().runTimed();
                       answerAfterView(shared, {result, {}});
                   },
                   [shared](std::string_view why) {
                       if (*shared) (*shared)({std::nullopt, std::string(why)});
                   }});
}

Session::Admission Session::stop(Done done) {
    auto shared = std::make_shared<Done>(std::move(done));
    return submit({[this, shared] {
                       CommandResult result = CommandResult::Done;
                       switch (end_) {
                           case EndPolicy::LeaveLit: break;
                           case EndPolicy::PutBack:
                               result = runCommands(board_.clear(controller_.service().wanted()));
                               break;
                       }
                       ended_ = true;
                       answerAfterView(shared, {result, {}});
                   },
                   [shared](std::string_view why) {
                       if (*shared) (*shared)({std::nullopt, std::string(why)});
                   }});
}

Session::Admission Session::setSignal(Signal signal, Done done) {
    auto shared = std::make_shared<Done>(std::move(done));
    auto refuse = [shared](std::string_view why) {
        if (*shared) (*shared)({std::nullopt, std::string(why)});
    };
    std::string why = signalNameProblem(signal.name);
    if (why.empty()) why = priorityProblem(signal.priority);
    if (!why.empty()) {
        refuse(why);
        return Admission::Refused;
    }
    if (signal.name == kindInfo(SignalKind::Timed).name) signal.priority = priorities_.of(SignalKind::Timed);
    return submit({[this, signal = std::move(signal), shared]() mutable {
                       const CommandResult result =
                           runCommands(board_.set(std::move(signal), controller_.service().wanted()));
                       answerAfterView(shared, {result, {}});
                   },
                   refuse});
}

Session::Admission Session::endSignal(std::string name, Done done) {
    auto shared = std::make_shared<Done>(std::move(done));
    auto refuse = [shared](std::string_view why) {
        if (*shared) (*shared)({std::nullopt, std::string(why)});
    };
    if (std::string why = signalNameProblem(name); !why.empty()) {
        refuse(why);
        return Admission::Refused;
    }
    return submit({[this, name = std::move(name), shared, refuse] {
                       // Looked for on its turn: the signal may have ended by
                       // itself while this waited.
                       if (!board_.find(name)) {
                           refuse("no signal named \"" + name + "\" is active");
                           return;
                       }
                       const CommandResult result =
                           runCommands(board_.end(name, controller_.service().wanted()));
                       answerAfterView(shared, {result, {}});
                   },
                   refuse});
}

Session::Admission Session::submit(Work work) {
    if (ended_ || queue_.size() >= kQueueBound) {
        if (work.refuse) work.refuse(ended_ ? std::string(kEnding) : queueFull());
        return Admission::Refused;
    }
    queue_.push_back(std::move(work));
    if (running_) return Admission::Queued;
    drain();
    return Admission::Ran;
}

void Session::drain() {
    running_ = true;
    while (!queue_.empty()) {
        Work work = std::move(queue_.front());
        queue_.pop_front();
        if (ended_) {
            if (work.refuse) work.refuse(kEnding);
            continue;
        }
        work.run();
        refreshView();
        // The caller hears the outcome only once the shell has seen the
        // change: what the program keeps across a restart is written before
        // the reply says the signal is set.
        for (auto& [done, outcome] : std::exchange(answers_, {})) {
            if (*done) (*done)(outcome);
        }
    }
    running_ = false;
}

void Session::answerAfterView(std::shared_ptr<Done> done, Outcome outcome) {
    answers_.emplace_back(std::move(done), std::move(outcome));
}

CommandResult Session::runCommands(const std::vector<LampCommand>& commands) {
    CommandResult first = CommandResult::Done;
    for (const LampCommand& command : commands) {
        const CommandResult result = controller_.runLampCommand(command.operation, command.autoOff);
        if (first == CommandResult::Done) first = result;
    }
    return first;
}

void Session::setSignal(Signal signal) {
    (void)runCommands(board_.set(std::move(signal), controller_.service().wanted()));
}

void Session::endSignal(std::string_view name) {
    (void)runCommands(board_.end(name, controller_.service().wanted()));
}

std::string Session::tipNow() const {
    std::string tip(kTrayTip);
    if (const Signal* holder = board_.holder()) {
        tip += kTipSeparator;
        tip += holder->reason.empty() ? holder->name : holder->reason;
    }
    return tip;
}

void Session::refreshView() {
    SessionView now{picture_, controller_.lights(), controller_.autoOff(), tipNow(), board_.active()};
    unsigned changes = 0;
    if (now.picture != view_.picture) changes |= kPictureChanged;
    if (now.lights != view_.lights) changes |= kLightsChanged;
    if (now.autoOff != view_.autoOff) changes |= kAutoOffChanged;
    if (now.tip != view_.tip) changes |= kTipChanged;
    if (now.active != view_.active) changes |= kSignalsChanged;
    view_ = std::move(now);
    if (changes != 0) shell_.sessionChanged(changes);
    // The earlier of a signal's end and the lamp's next timed report.
    std::optional<SessionClock::time_point> next = board_.nextEnd();
    if (const auto timed = controller_.service().timedDue(); timed && (!next || *timed < *next)) next = timed;
    if (next != wake_) {
        wake_ = next;
        shell_.wakeAt(next);
    }
}

void Session::setIndicator(IndicatorState state) {
    picture_ = state;
    shell_.showPicture(state);
}

void Session::destroyMainWindow() {
    ended_ = true;
    shell_.endProgram();
}

}  // namespace tavirel
