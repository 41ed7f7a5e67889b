#pragma once

#include <QObject>

class QAction;
class QPoint;
class TOption;

// The context menu of the editor's question page: questions imported from the files of other
// testing systems and exported into them, and the test published on the lab's results server.
// The editor's own controls stay as they are.
class QuestionBankMenu : public QObject {
    Q_OBJECT

  public:
    explicit QuestionBankMenu(TOption& editor);

    QAction* importAction() const { return import_; }
    QAction* exportAction() const { return export_; }
    QAction* publishAction() const { return publish_; }

  private:
    void showMenu(const QPoint& position);
    void importQuestions();
    void exportQuestions();
    void publishTest();
    // Unsaved input would not go with an import or an export: the user saves or cancels first.
    bool settled() const;
    // The editor shows the first of the questions added after the given number of records.
    void showAppended(int recordsBefore);

    TOption& editor_;
    QAction* import_;
    QAction* export_;
    QAction* publish_;
};
