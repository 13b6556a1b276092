#pragma once
// The root of the components a command handler can be handed as its sender, and the handler's type.

#include <functional>

class TObject {
public:
    virtual ~TObject() = default;
};

// A command handler: takes the component that raised the command.
using TNotifyEvent = std::function<void(TObject* Sender)>;
