// Where a lamp command enters the program's own logic: one short exchange
// with the lamp per command (find, read info, send, show, close), the
// auto-off setting, the start-up probe and Terminate.
#pragma once

#include "lamp/command_table.h"
#include "lamp/lamp_device.h"
#include "lamp/operations.h"

namespace tavirel {

// What the controller needs of the program that hosts it.
class LampHost {
public:
    virtual ~LampHost() = default;
    virtual void setIndicator(IndicatorState state) = 0;
    virtual void destroyMainWindow() = 0;
};

enum class CommandResult {
    Done,         // every packet was accepted
    NoLamp,       // no lamp found; nothing was sent
    WriteFailed,  // the lamp stopped taking reports part-way (pulled out)
};

class LampController {
public:
    LampController(HidPlatform& platform, LampHost& host) : lamp_(platform), host_(host) {}

    // Runs one lamp operation. A failed write ends the command at once and
    // shows NoLamp: the picture must never claim a colour the lamp did not get.
    CommandResult runLampCommand(Operation operation);

    // Handles every command identifier the controller owns (the ten lamp
    // commands, Auto Off, Terminate). False for the others.
    bool onCommand(CommandId id);

    // True when a lamp is open; shows NoLamp when none was found.
    bool openLamp();

    // Whether the six On and Blink commands first put every light out. On at
    // every start; nothing is stored.
    [[nodiscard]] bool autoOff() const { return autoOff_; }
    void setAutoOff(bool on) { autoOff_ = on; }
    void toggleAutoOff() { autoOff_ = !autoOff_; }

    // Start-up: sets auto-off, looks for the lamp (NoLamp when absent) and
    // reads its info. Sends nothing.
    void probeLamp();

    // Switches red off, shows Off, and asks the host to end the program.
    // Green and yellow keep their state.
    void terminate();

    [[nodiscard]] LampDevice& lamp() { return lamp_; }

private:
    LampDevice lamp_;
    LampHost& host_;
    bool autoOff_ = true;
};

}  // namespace tavirel
