/*
 * Builds the about dialog as the icon beside a column of texts, with an OK button below. The texts
 * are made by one helper, so they share the same format and wrapping.
 */
#include "gui/qt/AboutBox.h"

#include "gui/qt/ProgramIcon.h"
#include "resources/ProgramMessages.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#ifndef QUORVEL_VERSION
#define QUORVEL_VERSION "1.0"
#endif

namespace {

QLabel *PlainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Without this, Qt guesses the format, and a path that looks like markup would be rendered as
    // such.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Lets the user mark and copy a text, such as the program's path.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

CAboutBox::CAboutBox(const QString &programPath, const QString &second, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QString::fromUtf8(resources::kAboutCaption));
    const QIcon icon = LoadProgramIcon();
    setWindowIcon(icon);

    auto *iconLabel = new QLabel(this);
    iconLabel->setPixmap(icon.pixmap(48, 48));
    iconLabel->setAlignment(Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    auto *title = PlainLabel(QStringLiteral("Quorvel " QUORVEL_VERSION), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    texts->addWidget(title);
    texts->addWidget(PlainLabel(QString::fromUtf8(resources::kAboutPurpose), this));
    texts->addWidget(
        PlainLabel(QString::fromUtf8(resources::kAboutProgramFile) + programPath, this));
    // An empty second text gets no label, so it leaves no gap in the column.
    if (!second.isEmpty())
        texts->addWidget(PlainLabel(second, this));

    auto *top = new QHBoxLayout;
    top->addWidget(iconLabel);
    // Stretch 1 gives the texts all spare width; the icon keeps its own.
    top->addLayout(texts, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}
