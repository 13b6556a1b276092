#include "net/IdHTTP.h"

// Placeholder until the engine is built.
struct TIdHTTP::State {};

TIdHTTP::TIdHTTP() : m_state(std::make_unique<State>()) {}
TIdHTTP::~TIdHTTP() = default;

std::string TIdHTTP::Get(const std::string&) { throw EIdException("Undefined situation"); }
