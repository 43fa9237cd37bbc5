// Validation of user-entered values: things that can be validated, a validator that refuses empty
// text, and the names of display modes and triggering events.
#pragma once

#include "MurvaneLog/MurvaneError.h"
#include "MurvaneLog/Result.h"

#include <QString>

#include <functional>
#include <optional>

namespace murvane {

// The answer of a validator: success, or the error to show.
using ValidationOutcome = tl::expected<void, AnyError>;

template<typename Value>
class Validatable
{
public:
    using ValidatableValue = Value;
    using Validator = std::function<ValidationOutcome(const Value &)>;

    virtual ~Validatable() = default;

    // An error that fails validation whatever the value.
    virtual std::optional<AnyError> validationError() const = 0;
    virtual Validator validator() const = 0;
    virtual void setValidator(Validator validator) = 0;
    virtual Value validatableValue() const = 0;

    // Throws the validation error, else the validator's error for the current value.
    void validate() const
    {
        if (auto error = validationError())
            throw *error;
        if (const Validator check = validator()) {
            if (auto outcome = check(validatableValue()); !outcome)
                throw outcome.error();
        }
    }
    // Throws the validator's error for a value not stored yet.
    void validate(const Value &value) const
    {
        if (const Validator check = validator()) {
            if (auto outcome = check(value); !outcome)
                throw outcome.error();
        }
    }
    // False without a validator; the validation error is not consulted.
    bool isValid() const
    {
        const Validator check = validator();
        return check && check(validatableValue()).has_value();
    }
};

// A validator refusing text that is empty once whitespace and newlines are trimmed; the message
// comes from onError ("Unknown error" when it gives none).
std::function<ValidationOutcome(const QString &)> nonEmptyValidator(std::function<QString()> onError);

// A message of one unmasked fragment; nothing for missing or empty text.
std::optional<Log::Message> nonEmptyMessage(const std::optional<QString> &text);

// Validators of control values; subclasses answer validate.
template<typename Value>
class ControlValueValidator
{
public:
    struct Invalid
    {
        AnyError error;
        QString errorToastTitle;
    };
    // Nothing: valid.
    using ValidationResult = std::optional<Invalid>;

    virtual ~ControlValueValidator() = default;
    virtual ValidationResult validate(const Value &value) = 0;
};

enum class ValidationMode { displayAlways, displayTransient, displayManually };
enum class ValidationEvent { focusChanged, valueChanged };

} // namespace murvane
