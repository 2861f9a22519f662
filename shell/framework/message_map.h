// Message maps: per-class tables that bind a message or a command identifier
// to a member function. A class's table names its base's table, so whatever
// a class does not handle falls through to its bases, as in the class library
// whose names this layer keeps.
#pragma once

#include <windows.h>

#include <span>
#include <type_traits>

class CCmdTarget;

using MessageHandler = LRESULT (*)(CCmdTarget& target, WPARAM wParam, LPARAM lParam);

struct MessageMapEntry {
    UINT message = 0;                // WM_COMMAND for a command entry
    UINT commandId = 0;              // command entries only
    UINT (*registered)() = nullptr;  // registered messages: yields the number at run time
    MessageHandler handler = nullptr;
    bool (*commands)(UINT id) = nullptr;  // a family of commands: which it takes, instead of commandId
};

struct MessageMap {
    const MessageMap* base;  // null at the root
    std::span<const MessageMapEntry> entries;
};

// Declares a class's own table; define both members in the class's .cpp.
#define DECLARE_MESSAGE_MAP()                          \
public:                                                \
    const MessageMap* GetMessageMap() const override { \
        return &messageMap;                            \
    }                                                  \
    static const MessageMap messageMap;                \
                                                       \
private:                                               \
    static const MessageMapEntry messageEntries[];

namespace message_map_detail {

template <class MemberPointer>
struct MemberClass;
template <class T, class R, class... Args>
struct MemberClass<R (T::*)(Args...)> {
    using type = T;
};

// Calls a handler with the arguments its signature asks for.
template <auto Handler>
LRESULT call(CCmdTarget& target, WPARAM wParam, LPARAM lParam) {
    using T = typename MemberClass<decltype(Handler)>::type;
    T& object = static_cast<T&>(target);
    if constexpr (std::is_invocable_v<decltype(Handler), T&>) {
        (object.*Handler)();
        return 0;
    } else if constexpr (std::is_invocable_v<decltype(Handler), T&, WPARAM, LPARAM>) {
        return (object.*Handler)(wParam, lParam);
    } else if constexpr (std::is_invocable_v<decltype(Handler), T&, LPCREATESTRUCTA>) {
        return (object.*Handler)(reinterpret_cast<LPCREATESTRUCTA>(lParam));
    } else if constexpr (std::is_invocable_v<decltype(Handler), T&, HWND>) {
        (object.*Handler)(reinterpret_cast<HWND>(wParam));
        return 0;
    } else {
        // A command handler that wants to know which command it serves.
        (object.*Handler)(static_cast<UINT>(LOWORD(wParam)));
        return 0;
    }
}

}  // namespace message_map_detail

template <auto Handler>
constexpr MessageMapEntry onMessage(UINT message) {
    return {message, 0, nullptr, &message_map_detail::call<Handler>};
}

template <auto Handler>
constexpr MessageMapEntry onRegisteredMessage(UINT (*registered)()) {
    return {0, 0, registered, &message_map_detail::call<Handler>};
}

template <auto Handler>
constexpr MessageMapEntry onCommand(UINT commandId) {
    return {WM_COMMAND, commandId, nullptr, &message_map_detail::call<Handler>};
}

// One entry for a family of commands one handler serves, told by commands
// (the lamp's own, which the core lists): the handler gets the identifier.
template <auto Handler>
constexpr MessageMapEntry onCommands(bool (*commands)(UINT id)) {
    return {WM_COMMAND, 0, nullptr, &message_map_detail::call<Handler>, commands};
}

// The root of every command route.
class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;

    virtual const MessageMap* GetMessageMap() const { return &messageMap; }
    static const MessageMap messageMap;

    // Runs the handler of a command from this class's table or its bases'.
    // False when none has one.
    virtual bool OnCmdMsg(UINT commandId);

protected:
    // Looks a (non-command) message up in the tables; false when none has it.
    bool dispatchMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
};
