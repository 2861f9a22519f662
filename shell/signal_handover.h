// A signal handed over by another program of this desktop (lampctl.exe
// --for): the WM_COPYDATA signal record, checked, set in the session.
#pragma once

#include "lamp/session/session.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The answer to the record; nullopt when it is no signal record at all. A
// timed state gets the session's priority for it, whatever the record says.
[[nodiscard]] std::optional<LRESULT> handOverSignal(tavirel::Session& session, std::uint64_t kind,
                                                    const void* data, std::size_t size);

// A status asked with the signals (handover::kStatusWithSignalsVersion): the
// session's active signals and the notes, sent to the asking window as a
// kCopyDataSignals record before the status is answered. An asker that is no
// window, or that does not take it within a second, gets nothing.
void tellSignals(HWND asker, HWND tray, const tavirel::Session& session,
                 const std::vector<std::string>& notes);
