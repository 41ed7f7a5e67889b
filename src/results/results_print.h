#pragma once

#include <QDateTime>

class QPagedPaintDevice;
class QPrinter;
class QWidget;

namespace results {

class ShownResults;

// Lays the results out on pages: the test's name, when it was printed and the order and filter
// in force on top, the column titles again on every page, "Страница N из M" below. Returns the
// number of pages.
int printResults(const ShownResults& results, QPagedPaintDevice& device,
                 const QDateTime& printedAt);

// Lets the user pick a printer, or a PDF file, in the print dialog; false when cancelled.
bool choosePrinter(QPrinter& printer, const QString& documentName, QWidget* parent);

}  // namespace results
