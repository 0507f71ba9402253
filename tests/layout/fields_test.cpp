// Every single-line field of every window of the three programs takes a text of any length from the moment it is
// made: a stored text the program fills in before the window shows is never cut at the length a field keeps unless
// told otherwise.
#include "EveryWindow.h"

#include <QLineEdit>

#include <limits>

using namespace kovartest;

namespace {

class FieldsTest : public EveryWindowTest {};

TEST_F(FieldsTest, EveryFieldOfEveryWindowTakesATextOfAnyLength)
{
    int fields = 0;
    forEveryWindow([&](QWidget* window) {
        for (QLineEdit* field : window->findChildren<QLineEdit*>()) {
            ++fields;
            EXPECT_EQ(field->maxLength(), std::numeric_limits<int>::max()) << pathOf(field).toStdString();
        }
    });
    EXPECT_GT(fields, 100) << "the windows were not looked at";
}

} // namespace
