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

// A longer meeting of three voices, about six and a half minutes at 140 words a minute: the planning
// meeting above and a review after it, one voice a sentence in turn, so that every chunk edge of a
// live recording falls in speech and most of them inside a sentence.
inline const QStringList kThreeVoices = {"en-gb-x-rp", "en-us+m3", "en-us+f2"};
// Copies kMeetingScript and appends the review, so entries 0 to 23 are the short meeting and the
// 49 from index 24 on are new. Order matters because voices go by position: with voice i % 3 of
// kThreeVoices for sentence i, sentence 24 gets 24 % 3 = 0, the first voice, and so does the last,
// 72. A sentence inserted or removed in the middle shifts the voice of those after it, and one
// added to kMeetingScript shifts the whole review. A change to the first nine entries there also
// alters the speech that writeSpokenWindow makes.
inline QStringList threeVoiceMeetingScript()
{
    // QStringList shares its data until one copy is written to, so the append below detaches this
    // list and kMeetingScript keeps its 24 entries. Sentences have to stay in the form that
    // normalised() yields: lower case, no punctuation, numbers as words. An engine's "10%" becomes
    // "10 percent" and then "ten percent", which matches the sales sentence, and "40" becomes
    // "forty", as in the customer day. This works only below a hundred: "120" stays in digits, so
    // a script saying "one hundred and twenty" would count word errors against an engine that
    // heard it correctly.
    QStringList sentences = kMeetingScript;
    sentences << QStringList{
            "before we finish i would like to go over the results of the last project in a little more detail",
            "the new invoice system went live three weeks ago and most customers have already used it",
            "we had a few problems in the first days because some old accounts were missing their addresses",
            "the support team fixed those by hand and wrote down every case so that we can find the cause",
            "since then the number of calls about invoices has gone down by almost half",
            "that is a good result but we still get questions about the new payment page",
            "people do not always see the button that saves their card for the next time",
            "we could make the button larger and move it closer to the total at the bottom of the page",
            "i agree and we should also send a short message to every customer who paid by hand last month",
            "the message would explain in two or three lines how the new page works",
            "who would like to write the first version of that message for us",
            "i can do it this week and share it with the team on thursday afternoon",
            "thank you that would help a lot and please keep it short and friendly",
            "the next point is the office move that we talked about at the start of the year",
            "the landlord has offered us the second floor of the building across the street",
            "it has more light and a larger kitchen but the rent is a little higher than what we pay now",
            "we would also need to buy new desks because the rooms are not the same shape",
            "i asked three shops for prices and the cheapest one can deliver in four weeks",
            "if we sign the contract in march we could move during the easter holiday",
            "that would be a good time because many people are away and the phones are quiet",
            "what about the people who work from home most of the week",
            "they would keep their own desks at home and share a few desks in the new office",
            "we should ask them which days they want to come in so that we plan enough room",
            "i will send a short form to everyone tomorrow morning and collect the answers by friday",
            "good then we can decide about the office at our meeting in two weeks",
            "the last point for today is the plan for the customer day in the autumn",
            "we want to invite about forty customers to spend a day with our teams",
            "in the morning they would see what we are building and in the afternoon they could try it",
            "we should also leave time for questions because that is what customers liked most last year",
            "the hotel near the station has a hall for sixty people and a garden for the lunch",
            "i will ask them for a price and for two possible dates in october",
            "please also think about which of our customers we should invite this time",
            "we should not only ask the large ones but also a few small shops that use our tools every day",
            "that is a very good idea because their questions are often the most useful ones",
            "one more thing about the customer day before we close",
            "last year the lunch took too long and we had to cut the last talk short",
            "this time we could serve the food in the garden while people walk between the tables",
            "and we should print a small card with the plan of the day for every guest",
            "the card could also show the names of the people they can talk to about each product",
            "i like that and it would not cost much if we print them in our own office",
            "then let me also say a word about the holidays in the summer",
            "please put your holiday dates into the shared calendar before the end of april",
            "we want at least two people from every team to be here in each week of july and august",
            "if two people in a small team want the same weeks please talk to each other first",
            "and if you cannot agree come and see me and we will find a way together",
            "the shared calendar is the one with the green icon on the first page of the web site",
            "some of you asked for a short guide to it so i will write one this week",
            "then we are done for today and i will send the notes to everyone this evening",
            "thank you all and have a good weekend",
    };
    // Each call builds a new list of 73 sentences, which the caller may cut or reorder without
    // touching kMeetingScript or later calls. Iterators from two calls belong to different lists,
    // so code that needs both begin and end should keep one result in a variable. The length
    // matters as well as the text: six and a half minutes are 390 s, and in chunks of 45 s that is
    // 390 / 45 = 8.7, so nine chunks with eight edges between them. Cutting 30 s of speech leaves
    // 360 s, eight full chunks and one edge fewer.
    return sentences;
}

} // namespace bench
