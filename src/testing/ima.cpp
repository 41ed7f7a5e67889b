/*
 * Builds a black window filled by one picture control, which is bound to the picture field of the
 * runner's current question, so no code here has to load or refresh it.
 */
#include "testing/ima.h"

#include <QVBoxLayout>

#include "data_controls/data_controls.h"
#include "platform/keys.h"
#include "platform/look.h"
#include "store/schema.h"
#include "testing/tes.h"

namespace look = platform::look;

platform::FormSlot<TFImage> FImage;

TFImage::TFImage()
    : Form(QStringLiteral("FImage"), QStringLiteral("Картинка к вопросу")),
      DBImage1(new store::DBImage(this)) {
    look::setBackground(this, look::kBlack);
    placeAt(192, 114);
    resizeOuter(544, 375);
    DBImage1->setObjectName(QStringLiteral("DBImage1"));
    // The same black as the window, so a small centred picture shows no frame around it.
    look::setBackground(DBImage1, look::kBlack);
    DBImage1->setCentred(true);
    // A photograph larger than the window is seen whole.
    DBImage1->setScaledDown(true);
    look::setTextColour(DBImage1, look::kYellow);
    auto* layout = new QVBoxLayout(this);
    // Without margins the control covers the whole window at any size.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DBImage1);
    // The runner is made first, so its question source exists here.
    DBImage1->bind(tester->Question, store::QuestionSchema::kPicture);
    DBImage1->setAccessibleName(QStringLiteral("Картинка к вопросу"));
    platform::keys::closeOnEscape(this);
}
