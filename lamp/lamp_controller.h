// The tray programs' side of the lamp: a menu command becomes a lamp command
// on the lamp service, and its outcome becomes the tray's picture. Also the
// menu's Auto Off, the start-up probe and Terminate.
#pragma once

#include "lamp/command_result.h"
#include "lamp/command_table.h"
#include "lamp/lamp_service.h"
#include "lamp/operations.h"

namespace tavirel {

// What the controller needs of the tray program that hosts it.
class LampHost {
public:
    virtual ~LampHost() = default;
    virtual void setIndicator(IndicatorState state) = 0;
    virtual void destroyMainWindow() = 0;
};

class LampController {
public:
    LampController(HidPlatform& platform, LampHost& host) : service_(platform), host_(host) {}

    // Runs one lamp operation and shows its picture. A failed write shows
    // NoLamp: the picture must never claim a colour the lamp did not get.
    // autoOff is the caller's: the menu passes its setting, a hand-over the
    // flag it was given.
    CommandResult runLampCommand(Operation operation, bool autoOff);

    // Handles every command identifier the controller owns (the ten lamp
    // commands, Auto Off, Terminate). False for the others.
    bool onCommand(CommandId id);
    // Whether onCommand takes id: what a shell routes here.
    [[nodiscard]] static bool owns(CommandId id);

    // The menu's Auto Off: whether its On and Blink commands first put every
    // light out. On at every start; nothing is stored.
    [[nodiscard]] bool autoOff() const { return autoOff_; }
    void toggleAutoOff() { autoOff_ = !autoOff_; }
    // Only for a program that restarted in place and carries the setting over.
    void setAutoOff(bool on) { autoOff_ = on; }

    // Start-up: sets Auto Off, looks for the lamp (NoLamp when absent) and
    // reads its info. Sends nothing.
    void probeLamp();

    // Switches red off, shows Off, and asks the host to end the program.
    // Green and yellow keep their state.
    void terminate();

    [[nodiscard]] const Lights& lights() const { return service_.lights(); }
    [[nodiscard]] const LampService& service() const { return service_; }
    [[nodiscard]] LampService& service() { return service_; }

private:
    LampService service_;
    LampHost& host_;
    bool autoOff_ = true;
};

}  // namespace tavirel
