// The window as a screen reader and a desktop meet it: the path box named
// by its caption, the program's icon and desktop entry, and the open
// database's rows reached from the window down through the grid's table.
// VELMORA_ACCESSIBLE_TREE=1 prints the tree read here.
#include "tests/support/WindowTest.h"

#include <QAccessible>
#include <QGuiApplication>

#include <cstdio>

namespace {

using WindowAccessible = WindowTest;

// The interfaces below Root, depth first, as "role name [value]" lines
// indented by depth; hidden ones are left out, as a screen reader does.
QString Tree(QAccessibleInterface* root, int depth = 0)
{
    if (!root || root->state().invisible)
        return QString();
    QString line = QString(depth * 2, u' ') + qAccessibleRoleString(root->role());
    const QString name = root->text(QAccessible::Name);
    const QString value = root->text(QAccessible::Value);
    if (!name.isEmpty())
        line += QStringLiteral(" \"%1\"").arg(name);
    if (!value.isEmpty() && value != name)
        line += QStringLiteral(" [%1]").arg(value);
    if (root->state().focused)
        line += QStringLiteral(" (focused)");
    QString tree = line + u'\n';
    for (int i = 0; i < root->childCount(); ++i)
        tree += Tree(root->child(i), depth + 1);
    return tree;
}

QAccessibleInterface* Find(QAccessibleInterface* root, QAccessible::Role role)
{
    if (!root)
        return nullptr;
    if (root->role() == role)
        return root;
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface* found = Find(root->child(i), role))
            return found;
    return nullptr;
}

TEST_F(WindowAccessible, ThePathBoxIsNamedByItsCaption)
{
    EXPECT_EQ(form->Label1->buddy(), form->Edit1);
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(form->Edit1);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->role(), QAccessible::EditableText);
    EXPECT_EQ(box->text(QAccessible::Name), QStringLiteral("File Database Pazienti"));
    EXPECT_EQ(box->text(QAccessible::Value), QLatin1String(TForm1::kDefaultPath));
    // The caption itself is unchanged: it carries no access key.
    EXPECT_EQ(form->Label1->text(), QStringLiteral("File Database Pazienti"));
}

TEST_F(WindowAccessible, TheWindowCarriesTheProgramsIconAndDesktopEntry)
{
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("velmora"));
    const QIcon icon = form->windowIcon();
    ASSERT_FALSE(icon.isNull());
    for (int size : {32, 64, 128}) {
        const QImage picture = icon.pixmap(size, size).toImage();
        ASSERT_EQ(picture.size(), QSize(size, size)) << size;
        // The drawing, not an empty square: its middle is opaque.
        EXPECT_EQ(qAlpha(picture.pixel(size / 2, size / 2)), 255) << size;
    }
}

TEST_F(WindowAccessible, TheOpenDatabasesRowsAreReachedFromTheWindow)
{
    Open(Database());
    ASSERT_TRUE(DataSet().Active());
    form->DBGrid1->setFocus();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
    ASSERT_TRUE(window);
    QAccessibleInterface* table = Find(window, QAccessible::Table);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->object(), form->DBGrid1);
    ASSERT_TRUE(table->tableInterface());
    EXPECT_EQ(table->tableInterface()->columnCount(), 4);
    EXPECT_EQ(table->tableInterface()->rowCount(), 5);
    QAccessibleInterface* path = table->tableInterface()->cellAt(0, 3);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->text(QAccessible::Name), QStringLiteral("+\\immagini\\2003\\p0001.jpg"));
    // In a stored row only the path takes typing.
    for (int column = 0; column < 4; ++column) {
        QAccessibleInterface* cell = table->tableInterface()->cellAt(0, column);
        EXPECT_EQ(cell->state().editable, column == 3) << column;
        EXPECT_EQ(cell->state().readOnly, column != 3) << column;
    }
    EXPECT_EQ(window->focusChild(), table->focusChild());

    const QString tree = Tree(window);
    EXPECT_TRUE(tree.contains(QStringLiteral("EditableText \"File Database Pazienti\"")));
    EXPECT_TRUE(tree.contains(QStringLiteral("ColumnHeader \"EXTFILE\"")));
    // The first row's first cell is current, and the grid has the focus.
    EXPECT_TRUE(tree.contains(QStringLiteral("Cell \"101\" (focused)\n")));
    if (qEnvironmentVariableIsSet("VELMORA_ACCESSIBLE_TREE"))
        std::fputs(qPrintable(tree), stdout);
}

} // namespace
