#include "store/date_time_text.h"

namespace store {
namespace {

const QString kShownForm = QStringLiteral("dd.MM.yyyy HH:mm:ss");

}  // namespace

QString dateTimeText(const QDateTime& moment) {
    return moment.isValid() ? moment.toString(kShownForm) : QString();
}

QDateTime fromDateTimeText(const QString& text) {
    return QDateTime::fromString(text.trimmed(), kShownForm);
}

}  // namespace store
