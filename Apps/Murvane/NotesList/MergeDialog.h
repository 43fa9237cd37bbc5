// The merge dialog: the chosen recordings oldest first with the gaps between them, the total
// length, warnings for long gaps and mixed languages, and whether the originals go after merging.
#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace murvane::Recordings {
class Preview;
}

namespace murvane::NotesList {

class MergeDialog : public QDialog
{
    Q_OBJECT
public:
    struct Options
    {
        QList<Recordings::Preview *> sources; // oldest first
        // Runs the merge (the dialog refuses an ineligible selection and stays open).
        std::function<void(const QStringList &ids, bool deleteSources)> onMerge;
        std::function<void()> onCancel;
    };

    explicit MergeDialog(Options options, QWidget *parent = nullptr);

    QCheckBox *deleteSources() const { return m_deleteSources; }
    // True when the merge was handed on.
    bool runMerge();
    void reject() override;

private:
    // The warnings' colour and the merge button's, from the look in effect.
    void restyle();

    Options m_options;
    // The texts drawn in the warning colour (long gaps, a total over the limit, the warnings).
    QList<QLabel *> m_warnings;
    QLabel *m_total = nullptr;
    QLabel *m_largeGap = nullptr;
    QLabel *m_language = nullptr;
    QCheckBox *m_deleteSources = nullptr;
    QPushButton *m_merge = nullptr;
};

} // namespace murvane::NotesList
