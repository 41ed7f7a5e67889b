/*
 * Gives Qt Test its cases through the meta-object: the private slots run in the order they are
 * declared here. A slot ending in _data is not a case itself but fills the table for the slot of
 * the same name without the suffix, which then runs once per row, so the two must be renamed
 * together. Each viewer case builds its own Session as a local, which ends with that case or row.
 */
#pragma once

#include <QObject>

// The testing road: theory viewer, test runner with its picture window, grading.
class TestingTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Theory viewer.
    void viewerChoosesPage_data();
    void viewerChoosesPage();
    void viewerSizesBrowserBetweenArrows_data();
    // The browser's height is the outer height less 30, so the 516 by 349 row expects 319.
    void viewerSizesBrowserBetweenArrows();
    void viewerArrowsAndCloseBox_data();
    void viewerArrowsAndCloseBox();
    void viewerFindsFilesInAnyCase();
    // The expected title "40 rgb(1, 2, 3)" joins the picture's width to the cell's colour, so a
    // picture or style that was not found fails the wait.
    void viewerRendersRealPage();
    void viewerToldWhenPagesCannotBeShown_data();
    void viewerToldWhenPagesCannotBeShown();
    // Boxes taken while waiting are gathered in a list, since the final comparison needs them
    // after the polling ends.
    void viewerToldWhenPageProgramDies();
    void viewerNeverReadsAPipe();
    // Waits a further second after the third box, so that a fourth would be counted; navigating
    // again must bring the total to 6.
    void viewerSilencesAPageThatKeepsAsking();
    void viewerLeavesAPageWhileItAsks_data();
    void viewerLeavesAPageWhileItAsks();

    // Test runner.
    void runnerWalksNumbersWithGaps_data();
    void runnerWalksNumbersWithGaps();
    void runnerLeavesQuestionsWritableBetweenQuestions();
    void runnerDrawsEvenlyAmongSharedNumber();
    void runnerInterruptedRecordsNothing_data();
    void runnerInterruptedRecordsNothing();
    void runnerOffersAtMostEightAnswers();
    void runnerCountsDown();
    void runnerTimerFollowsLimit_data();
    void runnerTimerFollowsLimit();
    void runnerFinishesOnLastQuestion_data();
    void runnerFinishesOnLastQuestion();
    void runnerScoresNegativeValues();
    void runnerShowsPictureButtonOnlyWithPicture();
    void runnerNameBoxComesBackUntilNamed();
    void runnerSecondRunStartsAfresh_data();
    void runnerSecondRunStartsAfresh();
    void pictureWindowFollowsQuestion();

    // A run that is always right.
    void runnerTakesOnlyClicksMeantForTheQuestion_data();
    void runnerTakesOnlyClicksMeantForTheQuestion();
    void runnerIgnoresButtonHeldAcrossTimeOut();
    void runnerStartThatFailsLeavesNothing_data();
    void runnerStartThatFailsLeavesNothing();
    void runnerFitsLongTexts_data();
    void runnerFitsLongTexts();
    void shortTextsFitAsTheirLayoutSays();
    void runnerScoreNeverWraps_data();
    void runnerScoreNeverWraps();
    void pictureWindowShowsWholePictureOrSaysItCannot_data();
    void pictureWindowShowsWholePictureOrSaysItCannot();

    // Grading.
    void gradeChoosesSmallestBoundNotBelowScore_data();
    void gradeChoosesSmallestBoundNotBelowScore();
    void gradeRecordsResult();
    void gradeRecordsScoreOutsideEveryBand();
    void gradeRecordsNameOfWideCharacters();
    void gradeRejectedRecordLeavesTableUsable();
    void gradeTableOfAnotherProgramFailsOnce();
    void gradeFailureSaysResultNotSaved_data();
    void gradeFailureSaysResultNotSaved();
    void runnerRecordsEveryAnswer();
    void gradeClosesToMainMenu_data();
    void gradeClosesToMainMenu();

    // The whole road.
    void learnerTakesTestFromMainMenuToRecord();
    void learnerIsToldTheTestFolderCannotBeWritten_data();
    void learnerIsToldTheTestFolderCannotBeWritten();
    void runKeepsToTheTestItStartedOn_data();
    void runKeepsToTheTestItStartedOn();
    void windowsLeaveForeignTablesUnchanged();
};
