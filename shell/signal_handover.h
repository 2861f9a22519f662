// A signal handed over by another program of this desktop (lampctl.exe
// --for): the WM_COPYDATA signal record, checked, set in the session.
#pragma once

#include "lamp/session/session.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>

// The answer to the record; nullopt when it is no signal record at all. A
// timed state gets the session's priority for it, whatever the record says.
[[nodiscard]] std::optional<LRESULT> handOverSignal(tavirel::Session& session, std::uint64_t kind,
                                                    const void* data, std::size_t size);
