#pragma once
// What a fetch or a read ended with, as one comparable value: the page text, or the failure's kind and text.

#include "net/Failures.h"

#include <ostream>
#include <string>
#include <string_view>

struct Outcome {
    std::string kind;       // empty for a success
    std::string text;       // the page text, or the failure's message
    int code = 0;           // the status code of an EIdHTTPProtocolException
    std::string failedBody; // the body an EIdHTTPProtocolException carries

    static Outcome page(std::string_view text) { return {{}, std::string(text), 0, {}}; }
    static Outcome failure(std::string kind, std::string text) {
        return {std::move(kind), std::move(text), 0, {}};
    }
    static Outcome status(int code, std::string statusLine, std::string body = {}) {
        return {"EIdHTTPProtocolException", std::move(statusLine), code, std::move(body)};
    }
    friend bool operator==(const Outcome&, const Outcome&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
        out << (outcome.kind.empty() ? "page" : outcome.kind) << " \"" << outcome.text << "\"";
        if (!outcome.kind.empty() && outcome.code != 0)
            out << " code " << outcome.code << " body \"" << outcome.failedBody << "\"";
        return out;
    }
};

// Runs action and returns what it ended with.
template <typename Action> Outcome outcomeOf(Action&& action) {
    try {
        return Outcome::page(action());
    } catch (const EIdHTTPProtocolException& failure) {
        return Outcome::status(failure.ErrorCode(), failure.Message(), failure.ErrorMessage());
    } catch (const EIdException& failure) {
        return Outcome::failure(failure.ClassName(), failure.Message());
    }
}
