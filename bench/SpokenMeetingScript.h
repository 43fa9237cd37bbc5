// The planning meeting the speech benchmarks synthesise and score: one sentence a line, plain words
// as a reader would say them.
#pragma once

#include <QString>
#include <QStringList>

namespace bench {

// A planning meeting of about two minutes: three chunks of 45 s, so two chunk edges fall in speech.
inline const QStringList kMeetingScript = {
        "good morning everyone and thank you for joining the weekly planning meeting",
        "the first item on the agenda is the budget for the next quarter",
        "we need to decide how much money we can spend on new equipment",
        "the sales team reported that revenue grew by ten percent last month",
        "our customers asked for a simpler way to export their data",
        "the engineering team will start working on that feature next week",
        "we also have to hire two more people before the end of the year",
        "please send me your comments about the draft plan by friday",
        "the office will be closed on monday because of the public holiday",
        "the second item is the new web site that we want to launch in the spring",
        "the design is almost finished but the text still needs some work",
        "maria will write the pages about our products and our prices",
        "john will check that every page works on a small phone",
        "we should test the site with a few customers before we open it to everyone",
        "the third item is the training program for the new staff",
        "each new person will spend the first two days with a senior colleague",
        "after that they will join a team and take their first small project",
        "we think this will help them learn faster and feel welcome",
        "does anyone have a question about the plan so far",
        "if not we will move on to the last item which is the summer party",
        "the party will be on the last friday of june in the park near the office",
        "please tell me before the end of the month if you want to bring your family",
        "that is all for today thank you all for your time",
        "let us meet again at the same time next week to review the progress",
};

} // namespace bench
