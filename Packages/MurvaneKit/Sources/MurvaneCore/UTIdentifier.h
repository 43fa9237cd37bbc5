// A file type identifier and its type queries, over the desktop's shared MIME database.
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace murvane {

// On this desktop a type identifier is a MIME type name ("image/png"). A filename extension that
// no declared type claims gets a dynamic identifier, "application/x-extension-" and the extension.
// The identifiers of whole families ("image/*", "text/*") match every type of that family.
class UTIdentifier
{
public:
    explicit UTIdentifier(QString rawValue)
        : m_rawValue(std::move(rawValue))
    {
    }

    QString rawValue() const { return m_rawValue; }
    friend bool operator==(const UTIdentifier &, const UTIdentifier &) = default;

    // A dynamic identifier made for an unknown extension; false for a name nothing knows.
    bool isDynamic() const;
    // Declared in the MIME database.
    bool isDeclared() const;
    std::optional<QString> preferredMIMEType() const;
    // Whether this type is the other one or a descendant of it.
    bool conformsTo(const UTIdentifier &other) const;

    // Every declared type with this extension (dynamic ones only when allowed); nothing for an
    // empty extension or when none remains.
    static std::optional<QList<UTIdentifier>> identifiers(const QString &filenameExtension, bool allowDynamic);
    static std::optional<UTIdentifier> preferredIdentifier(const QString &filenameExtension, bool allowDynamic);
    // The preferred declared type with this extension that conforms to the given one.
    static std::optional<UTIdentifier> preferredIdentifier(const QString &filenameExtension,
                                                           const UTIdentifier &conformingTo);

    static const UTIdentifier applicationBundle;
    static const UTIdentifier bundle;
    static const UTIdentifier content;
    static const UTIdentifier directory;
    static const UTIdentifier folder;
    static const UTIdentifier image;
    static const UTIdentifier jpeg;
    static const UTIdentifier plainText;
    static const UTIdentifier png;
    static const UTIdentifier text;
    static const UTIdentifier systemPreferences;

private:
    QString m_rawValue;
};

} // namespace murvane
