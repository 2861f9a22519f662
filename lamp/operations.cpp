#include "lamp/operations.h"

#include <algorithm>

namespace tavirel {

namespace {

template <typename Key>
const OperationInfo* findBy(Key OperationInfo::*field, const Key& value) {
    const auto found = std::find_if(kOperations.begin(), kOperations.end(),
                                    [&](const OperationInfo& info) { return info.*field == value; });
    return found == kOperations.end() ? nullptr : &*found;
}

}  // namespace

const OperationInfo* operationForCommand(CommandId id) {
    return findBy(&OperationInfo::command, id);
}

const OperationInfo* operationForToken(std::string_view token) {
    return findBy(&OperationInfo::token, token);
}

std::optional<IndicatorState> pictureFromName(std::string_view name) {
    for (const PictureInfo& picture : kPictures) {
        if (picture.name == name) return picture.state;
    }
    return std::nullopt;
}

}  // namespace tavirel
