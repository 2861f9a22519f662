#include "shell/framework/message_map.h"

const MessageMap CCmdTarget::messageMap{nullptr, {}};

bool CCmdTarget::OnCmdMsg(UINT commandId) {
    for (const MessageMap* map = GetMessageMap(); map; map = map->base) {
        for (const MessageMapEntry& entry : map->entries) {
            const bool takes = entry.commands ? entry.commands(commandId) : entry.commandId == commandId;
            if (entry.message == WM_COMMAND && takes) {
                entry.handler(*this, commandId, 0);
                return true;
            }
        }
    }
    return false;
}

bool CCmdTarget::dispatchMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == WM_COMMAND) return false;
    for (const MessageMap* map = GetMessageMap(); map; map = map->base) {
        for (const MessageMapEntry& entry : map->entries) {
            const UINT number = entry.registered ? entry.registered() : entry.message;
            if (number != 0 && number == message) {
                result = entry.handler(*this, wParam, lParam);
                return true;
            }
        }
    }
    return false;
}
