// The hand-over's short way on Linux, for a command and nothing else: the run
// record of protocol.h (the one the Windows tray takes by WM_COPYDATA) on a
// seqpacket socket beside the tray's lock, $XDG_RUNTIME_DIR/tavirel/run.socket,
// answered with the result's word ("done", "no-lamp", "no-access",
// "write-failed") once the command has run, or "refused: REASON".
//
// Why a second way in beside the bus: a client of the bus loads libsystemd and
// its five libraries, connects to the bus daemon, authenticates and says Hello
// before its call, and every message passes through the daemon; for one
// command that costs more than the command itself. Here it is one connect,
// one record and one answer. The bus's Run stays for everything else, and for
// a tray that listens on no socket. Linux only.
#pragma once

#include "handover/protocol.h"

#include <chrono>
#include <optional>
#include <string>

namespace tavirel::handover {

// The socket's path; nullopt without XDG_RUNTIME_DIR.
[[nodiscard]] std::optional<std::string> runSocketPath();

// What a client got back.
struct RunSocketAnswer {
    bool reached = false;                 // false: nobody listens there (ask the bus)
    std::optional<CommandResult> result;  // empty when the tray refused or gave no answer
    std::string error;                    // why, when result is empty
};

// Sends one command to the tray listening at the socket and waits for its answer.
[[nodiscard]] RunSocketAnswer runThroughSocket(Operation operation, bool autoOff);

// The tray's side. Its folder is the lock's (0700); a connection from
// another user is closed unanswered all the same.
class RunSocket {
public:
    // Listens at runSocketPath(), in place of a socket a tray that ended left
    // there: call only while holding the tray's lock. nullopt, and error set,
    // when it cannot.
    [[nodiscard]] static std::optional<RunSocket> listen(std::string& error);
    ~RunSocket();
    RunSocket(RunSocket&& other) noexcept;
    RunSocket& operator=(RunSocket&& other) noexcept;
    RunSocket(const RunSocket&) = delete;
    RunSocket& operator=(const RunSocket&) = delete;

    [[nodiscard]] int fd() const { return fd_; }

    // What accept() took: a connection of this user's, non-blocking, which
    // the caller owns; or -1, when none waits or none could be taken.
    struct Accepted {
        int fd = -1;
        // The process (EMFILE) or the system (ENFILE) has no descriptor to
        // spare, or the kernel no memory: the connection still waits, and
        // the socket stays readable until a descriptor is free.
        bool outOfDescriptors = false;
    };
    [[nodiscard]] Accepted accept() const;

private:
    explicit RunSocket(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    std::string path_;
};

// One connection's request, read when it is readable: the checked command,
// or nullopt for anything that is not a well-formed run record (or nothing:
// the client left).
[[nodiscard]] std::optional<CheckedRun> readRunRequest(int connection);
// The answers, sent once on the connection; the caller then closes it.
void answerRun(int connection, CommandResult result);
void refuseRun(int connection, const std::string& reason);

}  // namespace tavirel::handover
