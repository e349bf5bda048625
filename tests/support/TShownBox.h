// TShownBox: a box the window showed, by its caption and text, and the boxes
// the window shows, each made here from the program's own texts. A test says
// which box it expects by name (Confirmation(), Finished(), Refusal(...)),
// so that a new text in the program changes this file and no test.
#pragma once

#include <QString>

#include <ostream>

class QWidget;

struct TShownBox {
    QString caption;
    QString text;
    // Whether the text is the box's whole text or its beginning only: the
    // confirmation is known by its question, whatever else the window may
    // tell the operator below it.
    enum class TText { Whole, Beginning };
    TText match = TText::Whole;
    // Same caption, and texts that agree as far as either side asks.
    bool operator==(const TShownBox& other) const;

    // The box a modal widget of the program is: the toolkit's own message
    // box or the program's message form.
    static TShownBox Of(QWidget* box);

    // The question asked before a rewrite.
    static TShownBox Confirmation();
    // The notice at the end of a rewrite that ran to its end.
    static TShownBox Finished();
    // The notice after a rewrite the operator stopped, Rewritten rows done.
    static TShownBox Stopped(qint64 Rewritten);
    // An error shown by the application's error display.
    static TShownBox Error(const QString& Text);

    // What the grid's save or delete found of a row another user got to
    // first: a save refused (the row changed or deleted meanwhile), a delete
    // refused likewise.
    enum class TWrite { Update, Delete };
    enum class TOtherUser { Changed, Deleted };
    static TShownBox Refusal(TWrite Write, TOtherUser Other, int AutoId);

    bool IsConfirmation() const { return *this == Confirmation(); }
    bool IsFinished() const { return *this == Finished(); }
    // The notice of a stopped rewrite, whatever number of rows it gives.
    bool IsStopped() const;
    // An error box whose text begins with Start.
    bool IsErrorStartingWith(const QString& Start) const;
};

void PrintTo(const TShownBox& box, std::ostream* os);
