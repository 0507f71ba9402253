#include <QApplication>

// The plant picture and its data exchange are not built yet; the program only starts and ends.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return 0;
}
