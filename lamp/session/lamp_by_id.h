// One lamp, by the fact its id is (its serial, else its port, else its path;
// lamp/lamp_record.h), wherever it is plugged in now: a view of a platform
// that lists only the interface that has that fact, and nothing while the lamp
// is out. A lamp pulled out and plugged back in under another path is the same
// lamp to a session on this view, which is how it shows again what it showed.
// The fact stays the one the record had: a serial shared by two lamps was
// never an id, and a lamp named by its port stays the lamp at that port.
#pragma once

#include "lamp/hid_platform.h"
#include "lamp/lamp_record.h"
#include "lamp/lamp_selector.h"

#include <memory>
#include <optional>
#include <span>
#include <string>

namespace tavirel {

class LampByIdPlatform final : public HidPlatform {
public:
    // platform must outlive this view.
    LampByIdPlatform(HidPlatform& platform, LampRecord record)
        : platform_(platform), record_(std::move(record)) {}

    [[nodiscard]] std::unique_ptr<HidInterfaceList> listInterfaces() override;
    [[nodiscard]] HidOpenResult open(const std::string& path) override;

    [[nodiscard]] const LampRecord& record() const { return record_; }
    // Where the lamp was found at the last listing; empty while it is out.
    [[nodiscard]] const std::string& path() const { return path_; }

private:
    HidPlatform& platform_;
    LampRecord record_;
    std::string path_;
};

// The one lamp a program that holds one (tavireld, the Linux tray) is told
// to hold by its --lamp selectors, among the lamps attached now.
struct HeldLamp {
    std::optional<LampRecord> lamp;
    // Set when none is held: one line naming the selector that matched
    // nothing and what is attached, or saying that they chose several.
    std::string refusal;
    bool several = false;  // the refusal is that they chose more than one
};
[[nodiscard]] HeldLamp chooseHeldLamp(HidPlatform& platform, std::span<const LampSelector> selectors);

}  // namespace tavirel
