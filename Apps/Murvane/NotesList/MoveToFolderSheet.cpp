#include "Murvane/NotesList/MoveToFolderSheet.h"

#include "Murvane/Localization/NotesListTexts.h"
#include "Murvane/Tiles/RecordingRowContextMenu.h"
#include "Murvane/Recordings/FolderGridView.h"
#include "Murvane/Recordings/FolderNameSheet.h"
#include "Murvane/UIKit/LayoutClearing.h"
#include "Murvane/UIKit/MenuItemText.h"
#include "MurvaneExtensions/Graphemes.h"

#include <QPointer>

#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace murvane::NotesList {

MoveToFolderSheet::MoveToFolderSheet(Options options, QWidget *parent)
    : QDialog(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("moveToFolderSheet"));
    setWindowTitle(text(QStringLiteral("recording.menu.move_to_folder")));
    setMinimumSize(360, 320);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(text(QStringLiteral("recording.menu.move_to_folder")), this);
    title->setTextFormat(Qt::PlainText);
    header->addWidget(title, 1);
    auto *close = new QPushButton(QStringLiteral("✕"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setFlat(true);
    connect(close, &QPushButton::clicked, this, [this] {
        if (m_options.onCancel)
            m_options.onCancel();
    });
    header->addWidget(close);
    layout->addLayout(header);

    // The picker: search, rows and the empty state; the folder form takes its place while a
    // folder is being created.
    m_picker = new QWidget(this);
    auto *picker = new QVBoxLayout(m_picker);
    picker->setContentsMargins(0, 0, 0, 0);
    m_search = new QLineEdit(m_picker);
    m_search->setPlaceholderText(text(QStringLiteral("folders.search")));
    connect(m_search, &QLineEdit::textChanged, this, &MoveToFolderSheet::rebuildRows);
    picker->addWidget(m_search);

    auto *scroll = new QScrollArea(m_picker);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_rows = new QWidget(scroll);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(2);
    scroll->setWidget(m_rows);
    picker->addWidget(scroll, 1);

    auto *empty = new QWidget(m_picker);
    auto *emptyLayout = new QVBoxLayout(empty);
    auto *emptyText = new QLabel(text(QStringLiteral("folders.empty")), empty);
    emptyText->setTextFormat(Qt::PlainText);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(emptyText);
    auto *emptyCreate = new QPushButton(QStringLiteral("+  ") + text(QStringLiteral("folders.create")), empty);
    emptyCreate->setObjectName(QStringLiteral("emptyStateCreate"));
    connect(emptyCreate, &QPushButton::clicked, this, [this] { setCreatingInline(true); });
    emptyLayout->addWidget(emptyCreate, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    m_emptyCreate = emptyCreate;
    m_emptyState = empty;
    picker->addWidget(empty, 1);
    layout->addWidget(m_picker, 1);

    if (m_options.folders)
        connect(m_options.folders, &FoldersViewModel::foldersChanged, this, &MoveToFolderSheet::rebuildRows);
    rebuildRows();
}

QList<Authorized::Folder> MoveToFolderSheet::filteredFolders(const QList<Authorized::Folder> &folders,
                                                             const QString &search)
{
    // Characters as the user sees them: "é" typed as e and an accent is one, and so is "📅".
    if (Graphemes::count(search) < 2)
        return folders;
    const QString needle = search.toLower().normalized(QString::NormalizationForm_C);
    QList<Authorized::Folder> kept;
    for (const Authorized::Folder &folder : folders) {
        if (folder.name.toLower().normalized(QString::NormalizationForm_C).contains(needle))
            kept.append(folder);
    }
    return kept;
}

QList<QAbstractButton *> MoveToFolderSheet::rows() const
{
    QList<QAbstractButton *> found;
    for (int i = 0; i < m_rowsLayout->count(); ++i) {
        if (auto *button = qobject_cast<QAbstractButton *>(m_rowsLayout->itemAt(i)->widget()))
            found.append(button);
    }
    return found;
}

void MoveToFolderSheet::rebuildRows()
{
    clearLayoutLater(m_rowsLayout);
    const QList<Authorized::Folder> all = m_options.folders ? m_options.folders->folders() : QList<Authorized::Folder>();
    m_emptyState->setVisible(all.isEmpty());
    m_search->setVisible(!all.isEmpty());
    m_rows->parentWidget()->parentWidget()->setVisible(!all.isEmpty());
    if (all.isEmpty())
        return;
    auto addRow = [this](const QString &objectName, const QString &label, std::optional<QString> pick) {
        // Button texts read "&" as a key mark: names show as typed.
        auto *row = new QPushButton(menuItemText(label), m_rows);
        row->setObjectName(objectName);
        row->setFlat(true);
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 8px; }"));
        connect(row, &QPushButton::clicked, this, [this, pick] {
            if (m_options.onPick)
                m_options.onPick(pick);
        });
        m_rowsLayout->addWidget(row);
    };
    if (m_options.allowNoFolder)
        addRow(QStringLiteral("noFolder"), QStringLiteral("📥  ") + text(QStringLiteral("folders.remove.from.folder")),
               std::nullopt);
    for (const Authorized::Folder &folder : filteredFolders(all, m_search->text())) {
        QString label = folder.icon.value_or(QStringLiteral("📁")) + QStringLiteral("  ") + folder.name;
        if (folder.recordingCount)
            label += QStringLiteral("  (") + QString::number(*folder.recordingCount) + u')';
        addRow(folder.id, label, folder.id);
    }
    auto *create = new QPushButton(QStringLiteral("+  ") + text(QStringLiteral("folders.add.new.folder")), m_rows);
    create->setObjectName(QStringLiteral("createFolderRow"));
    create->setFlat(true);
    create->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 8px; border: 1px dashed gray;"
                                         " border-radius: 12px; }"));
    connect(create, &QPushButton::clicked, this, [this] { setCreatingInline(true); });
    m_rowsLayout->addWidget(create);
    m_rowsLayout->addStretch(1);
}

void MoveToFolderSheet::setCreatingInline(bool creating)
{
    if (m_isCreatingInline == creating)
        return;
    m_isCreatingInline = creating;
    if (m_form) {
        m_form->hide();
        m_form->deleteLater();
        m_form = nullptr;
    }
    m_picker->setVisible(!creating);
    if (!creating) {
        setMinimumSize(360, 320);
        return;
    }
    QPointer<MoveToFolderSheet> self(this);
    FoldersViewModel *folders = m_options.folders;
    Recordings::AddFolderSheet::Options form;
    form.onCreate = [self, folders](const QString &name, const std::optional<QString> &description) {
        if (!folders)
            return;
        folders->createFolder(name, description, [self](std::optional<Authorized::Folder> created) {
            if (!self)
                return;
            // Back to the list first; a folder made is the pick, a failure picks nothing.
            self->setCreatingInline(false);
            if (created && self->m_options.onPick)
                self->m_options.onPick(created->id);
        });
    };
    form.onClose = [self] {
        if (self)
            self->setCreatingInline(false);
    };
    form.isCreating = [folders] { return folders && folders->isCreatingFolder(); };
    m_form = new Recordings::AddFolderSheet(std::move(form), this);
    m_form->setObjectName(QStringLiteral("inlineFolderForm"));
    layout()->addWidget(m_form);
    m_form->show();
    // The form sizes itself: the sheet grows to hold it.
    setMinimumSize(QSize(360, 320).expandedTo(m_form->minimumSizeHint().expandedTo(m_form->minimumSize()) + QSize(32, 56)));
    resize(size().expandedTo(minimumSize()));
}

void MoveToFolderSheet::keyPressEvent(QKeyEvent *event)
{
    // Return in the search or in the new folder's name is no click on the close button: the
    // search does nothing with it and the form handles its own. A focused row takes Return itself.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void MoveToFolderSheet::reject()
{
    // Escape is the close button: the list decides whether the sheet goes.
    if (m_options.onCancel)
        m_options.onCancel();
}

} // namespace murvane::NotesList
