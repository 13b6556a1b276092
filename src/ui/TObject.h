#pragma once
// The root of the components a command handler can be handed as its sender, the handler's type, and the
// components that an owner destroys with itself.

#include <functional>
#include <vector>

class TForm;

class TObject {
public:
    virtual ~TObject() = default;
};

// A command handler: takes the component that raised the command.
using TNotifyEvent = std::function<void(TObject* Sender)>;

class TComponent : public TObject {
public:
    // A component that owner (when given) destroys with itself, the last one it took first.
    explicit TComponent(TComponent* owner);
    // Destroys the components it owns, then leaves its owner.
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return m_owner; }
    const std::vector<TComponent*>& Components() const { return m_components; }

    // The form that owns it was fitted again, to another resolution (TForm::Refit): a control that shows
    // text fits itself as it did when it was made. Nothing by default.
    virtual void ScaleChanged(const TForm& /*form*/) {}

protected:
    // Destroys the owned components now, the last one taken first (a form does so before its window goes).
    void DestroyComponents() noexcept;

private:
    TComponent* m_owner;
    std::vector<TComponent*> m_components;
};
