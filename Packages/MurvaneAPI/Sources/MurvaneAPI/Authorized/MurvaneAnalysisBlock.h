// The notes document of a recording: the AI summary, the transcript, the analysis errors and the
// user's notes as lists of typed blocks, with the speakers and the settings the summary was made
// with. Blocks nest (callouts, list elements and columns hold blocks of their own).
#pragma once

#include "MurvaneAPI/ApiLang.h"
#include "MurvaneAPI/Authorized/TemplateKind.h"
#include "MurvaneAPI/Authorized/User/MurvaneUser.h"
#include "MurvaneAPI/Coding.h"
#include "MurvaneFeatureFlags/Authorized/AIEngine.h"

#include <QDateTime>
#include <QUrl>

#include <optional>
#include <variant>

namespace murvane::Authorized {

// Holds one document by value as four separate lists of blocks, next to the speakers and optional
// settings. A Block pairs a kind with a Content, a variant whose alternatives wrap the payload
// structs declared before it. Callouts, list elements and columns contain lists of Block again,
// which closes the recursion and fixes the order of the declarations. The payload structs read
// themselves from a json::Decoder and write themselves back as a QJsonValue, with enum texts taken
// from the tables after the struct. Equality is by value through the whole tree, so comparing two
// documents can walk all their nested blocks.
struct MurvaneAnalysis
{
    // Declared ahead because the nesting payloads below name QList<Block>, while Block itself
    // needs Content, and so those payloads, to be complete first.
    struct Block;

    struct Speaker
    {
        // Stored by the texts in the table at the end of the file, not by number. The raw text for
        // ownerGuess is "owner_guess", so the enumerator's name can't stand in for it.
        enum class NameSource { user, owner, roster, llm, ownerGuess, elimination, placeholder };

        QString id;
        QString name;
        std::optional<NameSource> source;
        // Independent of source as far as the type goes: an index can be set with any source or
        // with none, so check both when reading.
        std::optional<qint64> placeholderIndex;

        static Speaker decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        friend bool operator==(const Speaker &, const Speaker &) = default;
    };

    // The order differs from that of the variant in Content: divider is enumerator 2 here but
    // alternative 8 there. Never cast between a kind and a variant index; a new kind needs an
    // enumerator, a table row and an alternative.
    enum class BlockKind {
        header,
        rich_text,
        divider,
        list,
        column,
        transcript,
        note,
        topic,
        task,
        quote,
        callout,
        button
    };
    enum class TextSize { h1, h2, h3, h4 };
    enum class ButtonKind { regenerate_summary };

    struct BlockProperties
    {
        std::optional<QString> parent_id;
        // HeaderContent has a size of the same type. The two are separate fields and setting one
        // leaves the other as it was.
        std::optional<TextSize> text_size;

        static BlockProperties decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        friend bool operator==(const BlockProperties &, const BlockProperties &) = default;
    };

    // Each style has three states: unset, false and true. An annotation with bold set to false is
    // not equal to one with bold unset, though a test such as value_or(false) treats them alike.
    struct Annotation
    {
        std::optional<bool> bold;
        std::optional<bool> italic;
        std::optional<bool> strikethrough;
        std::optional<bool> underline;
        std::optional<bool> code;
        std::optional<QString> color;

        static Annotation decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        friend bool operator==(const Annotation &, const Annotation &) = default;
    };

    struct RichTextSegment
    {
        QString text;
        // Unset differs from an Annotation with no members set, so two segments that would look
        // the same can still compare unequal.
        std::optional<Annotation> annotations;

        // The segments' texts in order, with no separator.
        static QString joinedText(const QList<RichTextSegment> &segments);

        static RichTextSegment decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        friend bool operator==(const RichTextSegment &, const RichTextSegment &) = default;
    };

    // Payload of both the Header and the Topic alternatives, so a change here affects the two
    // kinds.
    struct HeaderContent
    {
        QList<RichTextSegment> segments;
        std::optional<TextSize> size;

        static HeaderContent decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        friend bool operator==(const HeaderContent &, const HeaderContent &) = default;
    };

    struct NoteContent
    {
        QString text;
        std::optional<QString> authorId;
        std::optional<QDateTime> time;
        std::optional<QDateTime> updatedTime;

        static NoteContent decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        // QDateTime compares instants, so a time of 12:00 UTC equals 14:00 at UTC+2; an unset time
        // equals just another unset one.
        friend bool operator==(const NoteContent &, const NoteContent &) = default;
    };

    struct CalloutContent
    {
        QString icon;
        QList<Block> blocks;

        static CalloutContent decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        // Not defaulted in place, unlike the flat payloads: comparing the children needs Block's
        // own comparison, and Block is still incomplete here. The same holds for ListElement and
        // ColumnContent.
        friend bool operator==(const CalloutContent &a, const CalloutContent &b);
    };

    struct ListElement
    {
        QString marker;
        std::optional<QString> marker_hint;
        QList<Block> blocks;

        // A marker of one to three numeric characters (after trimming spaces and tabs) is numbered.
        bool isNumbered() const;
        // The first child block's identifier, else the marker.
        QString elementId() const;

        static ListElement decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        friend bool operator==(const ListElement &a, const ListElement &b);
    };

    struct ColumnContent
    {
        // Two levels: the outer list holds the columns, each inner list the blocks of one column
        // in order. An empty inner list still counts as a column, so {{}, {a}} differs from {{a}}.
        QList<QList<Block>> blocks;

        static ColumnContent decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        friend bool operator==(const ColumnContent &a, const ColumnContent &b);
    };

    struct TranscriptContent
    {
        std::optional<QString> speakerId;
        double startTime = 0;
        double endTime = 0;
        QString text;

        static TranscriptContent decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        // The times are compared as exact doubles, so a value that changed by rounding makes two
        // utterances unequal.
        friend bool operator==(const TranscriptContent &, const TranscriptContent &) = default;
    };

    struct TaskLink
    {
        IntegrationProvider provider;
        QUrl link;

        static TaskLink decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        friend bool operator==(const TaskLink &, const TaskLink &) = default;
    };

    struct TaskContent
    {
        QString name;
        QString context;
        std::optional<QString> owner;
        // A plain list, so a task without links has an empty one; there is no separate state for
        // absent links, as there is for the owner.
        QList<TaskLink> links;

        static TaskContent decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        friend bool operator==(const TaskContent &, const TaskContent &) = default;
    };

    struct Button
    {
        ButtonKind kind = ButtonKind::regenerate_summary;

        static Button decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        friend bool operator==(const Button &, const Button &) = default;
    };

    // The typed content of a block, one alternative per case.
    struct Content
    {
        // The wrapper gives each case a type of its own. Header and Topic both carry a
        // HeaderContent, RichText and Quote both a list of segments; with the bare payloads the
        // variant would hold the same type twice and could not be accessed by type.
        struct Header
        {
            HeaderContent value;
            friend bool operator==(const Header &, const Header &) = default;
        };
        struct RichText
        {
            QList<RichTextSegment> value;
            friend bool operator==(const RichText &, const RichText &) = default;
        };
        struct List
        {
            QList<ListElement> value;
            friend bool operator==(const List &, const List &) = default;
        };
        struct Column
        {
            ColumnContent value;
            friend bool operator==(const Column &, const Column &) = default;
        };
        struct Transcript
        {
            TranscriptContent value;
            friend bool operator==(const Transcript &, const Transcript &) = default;
        };
        struct Note
        {
            NoteContent value;
            friend bool operator==(const Note &, const Note &) = default;
        };
        struct Task
        {
            TaskContent value;
            friend bool operator==(const Task &, const Task &) = default;
        };
        struct Topic
        {
            HeaderContent value;
            friend bool operator==(const Topic &, const Topic &) = default;
        };
        // Carries no data, so any two dividers are equal; blocks holding them still differ by
        // identifier.
        struct Divider
        {
            friend bool operator==(const Divider &, const Divider &) = default;
        };
        struct Quote
        {
            QList<RichTextSegment> value;
            friend bool operator==(const Quote &, const Quote &) = default;
        };
        struct Callout
        {
            CalloutContent value;
            friend bool operator==(const Callout &, const Callout &) = default;
        };
        // Named apart from the payload because a nested struct called Button would hide the outer
        // Button within Content, and its value member would then name the struct being defined.
        struct ButtonCase
        {
            Button value;
            friend bool operator==(const ButtonCase &, const ButtonCase &) = default;
        };

        // A default-constructed variant holds its first alternative, here an empty Header.
        // Reordering the list changes that default and the indices.
        std::variant<Header, RichText, List, Column, Transcript, Note, Task, Topic, Divider, Quote, Callout, ButtonCase>
                value;

        // The union coded by itself: {"<case>": {"_0": payload}} ({"divider": {}}).
        static Content decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        // Variants compare the active alternative first, then its value: a Quote and a RichText
        // with identical segments are not equal.
        friend bool operator==(const Content &, const Content &) = default;
    };

    // The kind and the content both say what the block is, and nothing in the type ties them
    // together. Code that builds or changes a block must set both: assigning a Quote to content
    // leaves kind at its earlier value.
    struct Block
    {
        QString id;
        BlockKind kind = BlockKind::divider;
        // Matches the default kind. Without this initializer a new block would say divider while
        // holding an empty Header.
        Content content{Content::Divider{}};
        std::optional<BlockProperties> properties;

        // The block's text for copying: headings, paragraphs, quotes, utterances, notes, tasks and
        // callouts (their children's texts on lines of their own); nothing for the other kinds.
        std::optional<QString> plainText() const;
        // A callout with a heading, a paragraph and, when asked, the regenerate-summary button.
        static Block noticeCallout(const QString &title, const QString &message, bool includesRegenerateButton);

        // A block whose content cannot be read is logged (with its identifier and kind) and fails.
        static Block decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        // Includes the identifier and, through the content, all nested blocks. Two blocks with the
        // same text but different identifiers are unequal.
        friend bool operator==(const Block &, const Block &) = default;
    };

    std::optional<SummaryLength> length;
    std::optional<ApiLang> language;
    std::optional<TemplateKind> kind;
    std::optional<AIEngine> engine;
    // This list and the transcript, errors and notes are plain lists, so once in memory an absent
    // list can't be told from an empty one.
    QList<Block> summary;
    QList<Block> transcript;
    QList<Block> errors;
    // Unset and an empty list are distinct states here and compare unequal, so keep them apart
    // when copying or editing speakers.
    std::optional<QList<Speaker>> speakers;
    QList<Block> notes;

    static MurvaneAnalysis decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const MurvaneAnalysis &, const MurvaneAnalysis &) = default;

    // A list of blocks of which each element that does not decode is logged and dropped.
    static QList<Block> decodeFailableBlocks(const json::Decoder &list);
};

} // namespace murvane::Authorized

namespace murvane {
// The tables come after the struct because its nested enums can be named from outside once it is
// complete. They hold the texts used in the JSON: renaming an enumerator leaves stored data
// readable, changing a string does not. Add a row with each new enumerator.
MURVANE_ENUM_TABLE(Authorized::MurvaneAnalysis::Speaker::NameSource,
                   {Authorized::MurvaneAnalysis::Speaker::NameSource::user, "user"},
                   {Authorized::MurvaneAnalysis::Speaker::NameSource::owner, "owner"},
                   {Authorized::MurvaneAnalysis::Speaker::NameSource::roster, "roster"},
                   {Authorized::MurvaneAnalysis::Speaker::NameSource::llm, "llm"},
                   {Authorized::MurvaneAnalysis::Speaker::NameSource::ownerGuess, "owner_guess"},
                   {Authorized::MurvaneAnalysis::Speaker::NameSource::elimination, "elimination"},
                   {Authorized::MurvaneAnalysis::Speaker::NameSource::placeholder, "placeholder"})
MURVANE_ENUM_TABLE(Authorized::MurvaneAnalysis::BlockKind, {Authorized::MurvaneAnalysis::BlockKind::header, "header"},
                   {Authorized::MurvaneAnalysis::BlockKind::rich_text, "rich_text"},
                   {Authorized::MurvaneAnalysis::BlockKind::divider, "divider"},
                   {Authorized::MurvaneAnalysis::BlockKind::list, "list"},
                   {Authorized::MurvaneAnalysis::BlockKind::column, "column"},
                   {Authorized::MurvaneAnalysis::BlockKind::transcript, "transcript"},
                   {Authorized::MurvaneAnalysis::BlockKind::note, "note"},
                   {Authorized::MurvaneAnalysis::BlockKind::topic, "topic"},
                   {Authorized::MurvaneAnalysis::BlockKind::task, "task"},
                   {Authorized::MurvaneAnalysis::BlockKind::quote, "quote"},
                   {Authorized::MurvaneAnalysis::BlockKind::callout, "callout"},
                   {Authorized::MurvaneAnalysis::BlockKind::button, "button"})
MURVANE_ENUM_TABLE(Authorized::MurvaneAnalysis::TextSize, {Authorized::MurvaneAnalysis::TextSize::h1, "h1"},
                   {Authorized::MurvaneAnalysis::TextSize::h2, "h2"}, {Authorized::MurvaneAnalysis::TextSize::h3, "h3"},
                   {Authorized::MurvaneAnalysis::TextSize::h4, "h4"})
MURVANE_ENUM_TABLE(Authorized::MurvaneAnalysis::ButtonKind,
                   {Authorized::MurvaneAnalysis::ButtonKind::regenerate_summary, "regenerate_summary"})
} // namespace murvane
