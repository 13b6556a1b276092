/*
 * Each component registers in its owner's list, so the owner deletes its components newest first.
 * A component deleted early drops out of the list.
 */
#include "ui/TObject.h"

#include <algorithm>

TComponent::TComponent(TComponent* owner) : m_owner(owner) {
    if (m_owner != nullptr) {
        m_owner->m_components.push_back(this);
    }
}

TComponent::~TComponent() {
    DestroyComponents();
    if (m_owner != nullptr) {
        std::erase(m_owner->m_components, this);
    }
}

void TComponent::DestroyComponents() noexcept {
    // Each one leaves the list as it goes.
    while (!m_components.empty()) {
        delete m_components.back();
    }
}
