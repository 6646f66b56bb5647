/*
 * Checks story layers as plain data and as drawings, with no window: JSON is read into a layer,
 * written back, tested for being meaningful, styled and measured. Most tests are table driven: a
 * slot ending in _data fills rows, and Qt Test runs the slot of the same name once for each row,
 * so the column names and types of the two must agree. Layers come mostly from
 * StoryLayer::fromJson, whose defaults differ from the constructor's, and then go to toJson,
 * isMeaningful or StoryLayerDrawing. The test class has no fields, so the tests pass nothing to
 * each other and may run alone or in any order.
 */
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QtTest>
#include <cmath>

#include "features/stories/domain/story_background.h"
#include "features/stories/domain/story_content.h"
#include "features/stories/domain/story_layer.h"
#include "features/stories/domain/story_playlist.h"
#include "features/stories/domain/story_text_style.h"
#include "features/stories/presentation/render/story_layer_drawing.h"

using namespace zelvo;

namespace {

// Text that does not parse gives an empty object and no error, so a typo in a literal shows up
// only later, as a map without a type, which StoryLayer::fromJson refuses.
QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }

// QJsonObject keeps its keys sorted, so two objects with the same entries give the same text
// whatever order they were written in, and 10 and 10.0 both come out as 10.
QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// Story ids are built from the user's id: user 3 with two stories gets 300 and 301. A count of 0
// gives a group with a user and an empty list, which the playlist rows need.
StoryGroup group(qint64 userId, int stories) {
  StoryGroup g;
  g.user.id = userId;
  g.user.name = QStringLiteral("U%1").arg(userId);
  for (int i = 0; i < stories; ++i) {
    Story s;
    s.id = userId * 100 + i;
    g.stories << s;
  }
  return g;
}

}  // namespace

class StoryLayersTest : public QObject {
  Q_OBJECT

 private slots:
  // What reading gives for each field, the defaults of a read layer included.
  void read_data() {
    QTest::addColumn<QByteArray>("json");
    // When this is false, read() stops before it looks at the expected text, so such rows leave
    // that column empty.
    QTest::addColumn<bool>("reads");
    // "type x y text color size rotate font highlight" of the read layer.
    QTest::addColumn<QString>("expected");
    QTest::newRow("only type") << QByteArray(R"({"type":"text"})") << true
                               << "text 50 50 '' white 28 0 classic false";
    // An emoji read without a size gets 56, twice the 28 of the other types; the constructor gives
    // 28 to an emoji too.
    QTest::newRow("emoji size") << QByteArray(R"({"type":"emoji"})") << true << "emoji 50 50 '' white 56 0 classic false";
    QTest::newRow("integer x") << QByteArray(R"({"type":"text","x":10,"y":12.5})") << true
                               << "text 10 12.5 '' white 28 0 classic false";
    // A font name that is not known falls back to classic and does not fail the layer; the
    // highlight after it is still read.
    QTest::newRow("unknown font") << QByteArray(R"({"type":"text","font":"gothic","highlight":true})") << true
                                  << "text 50 50 '' white 28 0 classic true";
    // An explicit null counts as a missing key, so the defaults are the same as in the first row.
    QTest::newRow("nulls") << QByteArray(R"({"type":"text","x":null,"text":null,"options":null})") << true
                           << "text 50 50 '' white 28 0 classic false";
    QTest::newRow("all") << QByteArray(R"({"type":"text","x":1,"y":2,"text":"Hi","color":"rose","size":30,"rotate":-5,"font":"neon"})")
                         << true << "text 1 2 'Hi' rose 30 -5 neon false";
    QTest::newRow("other word") << QByteArray(R"({"type":"sticker"})") << false << "";
    QTest::newRow("no type") << QByteArray(R"({"x":5})") << false << "";
    QTest::newRow("type in other case") << QByteArray(R"({"type":"Text"})") << false << "";
    QTest::newRow("type a number") << QByteArray(R"({"type":1})") << false << "";
    // Only the type fails a layer; another field of the wrong type keeps its
    // default and the rest is read.
    QTest::newRow("text a number") << QByteArray(R"({"type":"text","text":5,"color":"rose"})") << true
                                   << "text 50 50 '' rose 28 0 classic false";
    // A number given as text is not converted: "5" leaves x at 50, while y beside it is read as 7.
    QTest::newRow("x a text") << QByteArray(R"({"type":"text","x":"5","y":7})") << true
                              << "text 50 7 '' white 28 0 classic false";
    QTest::newRow("highlight a number") << QByteArray(R"({"type":"text","highlight":1})") << true
                                        << "text 50 50 '' white 28 0 classic false";
    QTest::newRow("options an object") << QByteArray(R"({"type":"poll","options":{}})") << true
                                       << "poll 50 50 '' white 28 0 classic false";
    QTest::newRow("font a number") << QByteArray(R"({"type":"text","font":2,"size":40})") << true
                                   << "text 50 50 '' white 40 0 classic false";
    // Reading keeps x however large it is, but reduces the rotation with fmod by 360. The expected
    // remainder is computed here because it depends on the double nearest to 1e300. The sign
    // survives that reduction, as the -5 in the row "all" shows.
    QTest::newRow("x 1e300") << QByteArray(R"({"type":"text","x":1e300,"rotate":1e300})") << true
                             << "text 1e+300 50 '' white 28 " + QString::number(std::fmod(1e300, 360.0)) +
                                    " classic false";
  }
  void read() {
    QFETCH(QByteArray, json);
    QFETCH(bool, reads);
    QFETCH(QString, expected);
    // The id is the second argument and is not taken from the JSON, which is why each readable row
    // ends up with id 7.
    const std::optional<StoryLayer> l = StoryLayer::fromJson(QJsonDocument::fromJson(json).object(), 7);
    QCOMPARE(l.has_value(), reads);
    // Rows that must not read end here, since the lines below dereference the optional.
    if (!l) return;
    QCOMPARE(l->id, 7);
    // Doubles go in with arg's default form of six significant digits, so 50.0 prints as 50 and
    // 1e300 as 1e+300. The expected texts have to be written the same way.
    const QString got = QStringLiteral("%1 %2 %3 '%4' %5 %6 %7 %8 %9")
                            .arg(l->typeName())
                            .arg(l->x)
                            .arg(l->y)
                            .arg(l->text, l->color)
                            .arg(l->size)
                            .arg(l->rotate)
                            .arg(l->fontName(), l->highlight ? QStringLiteral("true") : QStringLiteral("false"));
    QCOMPARE(got, expected);
  }

  // A layer that is read shows what its map lacked by empty fields, while a layer made by the
  // constructor starts with texts the user can edit. Mixing the two up would put "Ваш вопрос?"
  // into stored polls that have no question.
  void readDefaultsDifferFromTheEditors() {
    const StoryLayer read = *StoryLayer::fromJson(object(R"({"type":"poll"})"), 0);
    QCOMPARE(read.question, QString());
    QVERIFY(read.options.isEmpty());
    QCOMPARE(read.label, QStringLiteral("Открыть"));
    const StoryLayer made(3, LayerType::Poll);
    QCOMPARE(made.question, QStringLiteral("Ваш вопрос?"));
    QCOMPARE(made.options, (QStringList{"Да", "Нет"}));
    QCOMPARE(StoryLayer(1, LayerType::Text).text, QStringLiteral("Текст"));
    QCOMPARE(StoryLayer(1, LayerType::Emoji).size, 28.0);
    // Only the named fields replace the defaults: x becomes 10 and y stays at 50. Designated
    // initializers must follow the order in which the fields are declared.
    const StoryLayer placed(2, LayerType::Text, {.x = 10, .font = StoryFont::Mono});
    QCOMPARE(placed.x, 10.0);
    QCOMPARE(placed.y, 50.0);
    QCOMPARE(placed.font, StoryFont::Mono);
  }

  void optionsInTextForm() {
    // No option is dropped for its type: numbers and booleans become their JSON words, null
    // becomes the word "null", and a nested list or map becomes compact JSON. Seven elements give
    // seven options, so their positions hold.
    const StoryLayer l = *StoryLayer::fromJson(object(R"({"type":"poll","options":["a",3,2.5,true,null,[1],{"k":1}]})"), 0);
    QCOMPARE(l.options, (QStringList{"a", "3", "2.5", "true", "null", "[1]", R"({"k":1})"}));
  }

  // Each type writes exactly its keys; values compared, not texts.
  void write_data() {
    QTest::addColumn<QByteArray>("layer");
    QTest::addColumn<QByteArray>("written");
    // Size and rotation are written as whole numbers, with halves going away from zero: 27.5
    // becomes 28 and -12.5 becomes -13. The emoji and url keys are dropped because a text layer
    // does not write them.
    QTest::newRow("text trimmed and rounded")
        << QByteArray(R"({"type":"text","x":10,"y":20,"text":"  Привет ","color":"rose","size":27.5,"rotate":-12.5,"font":"serif","highlight":true,"emoji":"x","url":"u"})")
        << QByteArray(R"({"type":"text","x":10.0,"y":20.0,"text":"Привет","color":"rose","size":28,"rotate":-13,"font":"serif","highlight":true})");
    // An emoji keeps its surrounding blanks, unlike the other texts. Rounding goes to the nearest
    // whole number, so 56.4 gives 56 and 0.5 gives 1.
    QTest::newRow("emoji unchanged")
        << QByteArray(R"({"type":"emoji","emoji":" 🎉 ","size":56.4,"rotate":0.5,"text":"t"})")
        << QByteArray(R"({"type":"emoji","x":50.0,"y":50.0,"emoji":" 🎉 ","size":56,"rotate":1})");
    // The label and url are trimmed, and an escaped slash in JSON is the same character as a plain
    // one.
    QTest::newRow("link without size and rotate")
        << QByteArray(R"({"type":"link","url":" https:\/\/a.b ","label":" Go ","size":40,"rotate":30})")
        << QByteArray(R"({"type":"link","x":50.0,"y":50.0,"url":"https:\/\/a.b","label":"Go"})");
    QTest::newRow("mention")
        << QByteArray(R"({"type":"mention","username":" anna ","x":33.3})")
        << QByteArray(R"({"type":"mention","x":33.3,"y":50.0,"username":"anna"})");
    // Of three options the blank one goes and " Нет " is trimmed, which leaves two. A poll writes
    // its rotation, here -2.5 as -3, but no size, so the 99 is lost.
    QTest::newRow("poll drops blank options")
        << QByteArray(R"({"type":"poll","question":" Q? ","options":["Да","  "," Нет "],"rotate":-2.5,"size":99})")
        << QByteArray(R"({"type":"poll","x":50.0,"y":50.0,"question":"Q?","options":["Да","Нет"],"rotate":-3})");
  }
  void write() {
    QFETCH(QByteArray, layer);
    QFETCH(QByteArray, written);
    // The optional is dereferenced unchecked, so every row needs a type that reads.
    const StoryLayer l = *StoryLayer::fromJson(QJsonDocument::fromJson(layer).object(), 0);
    const QJsonObject out = l.toJson();
    QCOMPARE(compact(out), compact(QJsonDocument::fromJson(written).object()));
    // The position has to leave as a JSON number; written as text it would be ignored on reading
    // and the layer would jump back to 50.
    QVERIFY(out.value("x").isDouble());
    // Written and read back, it writes the same.
    QCOMPARE(StoryLayer::fromJson(out, 0)->toJson(), out);
  }

  void linkReadBackLosesSizeAndRotation() {
    // A link's toJson leaves out size and rotate, so the 40 and 15 set here do not survive, and
    // reading puts the defaults 28 and 0 in their place.
    StoryLayer link(1, LayerType::Link, {.size = 40, .rotate = 15, .url = QStringLiteral("https://x.y")});
    const StoryLayer back = *StoryLayer::fromJson(link.toJson(), 1);
    QCOMPARE(back.size, 28.0);
    QCOMPARE(back.rotate, 0.0);
  }

  void meaningful_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("meaningful");
    // Blank text counts as no text for each type but the emoji, which is not trimmed. A link
    // depends on its url alone, so a blank label does not matter.
    QTest::newRow("text") << QByteArray(R"({"type":"text","text":"a"})") << true;
    QTest::newRow("blank text") << QByteArray(R"({"type":"text","text":"  "})") << false;
    QTest::newRow("emoji blank counts") << QByteArray(R"({"type":"emoji","emoji":" "})") << true;
    QTest::newRow("no emoji") << QByteArray(R"({"type":"emoji"})") << false;
    QTest::newRow("link blank label") << QByteArray(R"({"type":"link","url":"https:\/\/a","label":" "})") << true;
    QTest::newRow("link blank url") << QByteArray(R"({"type":"link","url":" "})") << false;
    QTest::newRow("mention") << QByteArray(R"({"type":"mention","username":"a"})") << true;
    QTest::newRow("mention blank") << QByteArray(R"({"type":"mention","username":" "})") << false;
    // A poll needs a question and at least two options that are not blank. Here "a" and "b " count
    // and " " does not, which makes two; the next row has one left and fails.
    QTest::newRow("poll two options") << QByteArray(R"({"type":"poll","question":"Q","options":["a"," ","b "]})") << true;
    QTest::newRow("poll one option") << QByteArray(R"({"type":"poll","question":"Q","options":["a"," "]})") << false;
    QTest::newRow("poll blank question") << QByteArray(R"({"type":"poll","question":" ","options":["a","b"]})") << false;
  }
  void meaningful() {
    QFETCH(QByteArray, json);
    QFETCH(bool, meaningful);
    QCOMPARE(StoryLayer::fromJson(QJsonDocument::fromJson(json).object(), 0)->isMeaningful(), meaningful);
  }

  // Text and poll start with texts from the constructor and so count at once. Link and mention
  // start without the address or name they need, so they do not count until the user fills it in.
  void newLayersOfTheEditor() {
    QVERIFY(StoryLayer(1, LayerType::Text).isMeaningful());
    QVERIFY(!StoryLayer(1, LayerType::Link).isMeaningful());
    QVERIFY(!StoryLayer(1, LayerType::Mention).isMeaningful());
    QVERIFY(StoryLayer(1, LayerType::Poll).isMeaningful());
  }

  void palette() {
    // The order is checked along with the names, so moving a colour in the list fails here.
    QCOMPARE(StoryLayer::colorNames(), (QStringList{"white", "black", "accent", "rose", "amber", "emerald", "sky"}));
    // Every swatch draws a colour of its own; only white is the fallback's.
    QSet<QRgb> colours;
    // A set drops duplicates, so its size equals the number of names only if no two names share a
    // colour. rgb() leaves alpha out, so two colours that differ only in alpha would count as one.
    for (const QString& name : StoryLayer::colorNames()) colours << StoryLayer::colorOf(name).rgb();
    QCOMPARE(colours.size(), StoryLayer::colorNames().size());
    QCOMPARE(StoryLayer::colorOf("white"), QColor(Qt::white));
    // A name that is not in the palette gives white. The lookup respects case, so "Rose" is as
    // unknown as "purple".
    QCOMPARE(StoryLayer::colorOf("purple"), QColor(Qt::white));
    QCOMPARE(StoryLayer::colorOf("Rose"), QColor(Qt::white));
  }

  // The layer's colour and size are passed in, and the font decides weight, families, slant,
  // spacing and shadows.
  void textStyles() {
    const QColor rose = StoryLayer::colorOf("rose");
    const StoryTextStyle classic = storyTextStyle(rose, StoryFont::Classic, 56);
    QCOMPARE(classic.weight, 700);
    // The line height is a factor of the font size: 56 px gives lines of 61.6 px.
    QCOMPARE(classic.fontSize * classic.lineHeight, 56 * 1.1);
    QCOMPARE(classic.shadows, (QList<StoryTextShadow>{{QColor(0, 0, 0, 0x66), QPointF(0, 2), 8}}));
    QVERIFY(classic.families.isEmpty());
    const StoryTextStyle neon = storyTextStyle(rose, StoryFont::Neon, 28);
    // Neon glows in the layer's own colour, three times over with no offset and a growing blur, in
    // place of the dark shadow that classic and mono share.
    QCOMPARE(neon.shadows, (QList<StoryTextShadow>{{rose, {}, 6}, {rose, {}, 14}, {rose, {}, 22}}));
    const StoryTextStyle mono = storyTextStyle(rose, StoryFont::Mono, 28);
    QCOMPARE(mono.families, (QStringList{"monospace", "Consolas", "Menlo"}));
    QCOMPARE(mono.letterSpacing, -0.2);
    // Mono at 28 has the very shadow of classic at 56, so the shadow does not grow with the font
    // size given here.
    QCOMPARE(mono.shadows, classic.shadows);
    const StoryTextStyle serif = storyTextStyle(rose, StoryFont::Serif, 28);
    QCOMPARE(serif.families, (QStringList{"serif", "Georgia", "Times New Roman"}));
    QVERIFY(serif.italic);
    QVERIFY(serif.font().italic());
    // Only the order of the families is checked, which leaves room for font() to put other
    // families between them.
    const QStringList families = serif.font().families();
    QCOMPARE(families.first(), QString("serif"));
    QVERIFY(families.indexOf("Georgia") < families.indexOf("Times New Roman"));
    QCOMPARE(mono.font().pixelSize(), 28);
  }

  void backgrounds_data() {
    QTest::addColumn<QVariant>("text");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // The pair that stands in for whatever cannot be understood; a bad half of a gradient is
    // enough to lose the other half too.
    const QString n1 = "#434343", n2 = "#000000";
    QTest::newRow("none") << QVariant() << n1 << n2;
    QTest::newRow("preset") << QVariant("sunset") << "#ff7e5f" << "#feb47b";
    QTest::newRow("aqua") << QVariant("aqua") << "#1a2980" << "#26d0ce";
    // A preset has to match exactly, blanks included, whereas a colour in the rows below is
    // trimmed first.
    QTest::newRow("preset with blanks") << QVariant(" ocean") << n1 << n2;
    QTest::newRow("unknown word") << QVariant("rainbow") << n1 << n2;
    // One colour fills both ends, so callers get two colours whichever form was given.
    // QColor::name() writes lower case, hence the expected a1b2c3.
    QTest::newRow("colour") << QVariant("  #A1b2C3 ") << "#a1b2c3" << "#a1b2c3";
    QTest::newRow("five digits") << QVariant("#12345") << n1 << n2;
    QTest::newRow("seven digits") << QVariant("#1234567") << n1 << n2;
    QTest::newRow("not hex") << QVariant("#12345g") << n1 << n2;
    QTest::newRow("gradient") << QVariant("grad:#ff0000:#0000ff") << "#ff0000" << "#0000ff";
    QTest::newRow("gradient with blanks") << QVariant("grad: #ff0000 :#0000FF ") << "#ff0000" << "#0000ff";
    // A gradient needs exactly two colours: one is too few, and a third is not ignored but sends
    // the whole text to the fallback.
    QTest::newRow("gradient one colour") << QVariant("grad:#ff0000") << n1 << n2;
    QTest::newRow("gradient bad second") << QVariant("grad:#ff0000:blue") << n1 << n2;
    QTest::newRow("gradient three colours") << QVariant("grad:#ff0000:#00ff00:#0000ff") << n1 << n2;
    QTest::newRow("empty") << QVariant("") << n1 << n2;
  }
  void backgrounds() {
    QFETCH(QVariant, text);
    QFETCH(QString, first);
    QFETCH(QString, second);
    // An invalid QVariant stands for a story with no background at all, which the function takes
    // as an empty optional.
    const QList<QColor> c =
        resolveStoryBackground(text.isValid() ? std::optional<QString>(text.toString()) : std::nullopt);
    // This comes before the indexing because a failed QCOMPARE leaves the method, and reading past
    // the end of a QList is not allowed.
    QCOMPARE(c.size(), 2);
    QCOMPARE(c[0].name(), first);
    QCOMPARE(c[1].name(), second);
    // name() leaves alpha out, so opacity needs a check of its own.
    QCOMPARE(c[0].alpha(), 255);
  }

  void presetsInOrder() {
    QStringList names;
    for (const StoryBackgroundPreset& p : storyBackgroundPresets()) names << p.name;
    QCOMPARE(names, (QStringList{"sunset", "ocean", "berry", "forest", "night", "grape", "flame", "aqua"}));
  }

  // Skipped maps shift no ids: a layer keeps its index in the list.
  void layersKeepTheirIndex() {
    // Elements 0 and 2 give no layer, so the two that remain carry ids 1 and 3, not 0 and 1.
    const QList<QJsonObject> elements{object(R"({"type":"sticker"})"), object(R"({"type":"text","text":"a"})"),
                                      object(R"({"text":"no type"})"), object(R"({"type":"emoji","emoji":"x"})")};
    const QList<StoryLayer> layers = storyLayersOf(elements);
    QCOMPARE(layers.size(), 2);
    QCOMPARE(layers[0].id, 1);
    QCOMPARE(layers[1].id, 3);
  }

  void contentKinds_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("media");
    QTest::addColumn<QString>("shown");
    // Both the kind and the media decide: "image" without media falls back to the background, and
    // so does "photo" with media, because it is not one of the kinds that show it.
    QTest::newRow("image") << "image" << "http://127.0.0.1/a.png" << "image";
    QTest::newRow("image without media") << "image" << "" << "background";
    QTest::newRow("video") << "video" << "http://127.0.0.1/a.mp4" << "video";
    QTest::newRow("photo with media") << "photo" << "http://127.0.0.1/a.png" << "background";
    QTest::newRow("text") << "text" << "" << "background";
  }
  void contentKinds() {
    QFETCH(QString, kind);
    QFETCH(QString, media);
    QFETCH(QString, shown);
    Story s;
    s.kind = kind;
    // Rows without media leave mediaUrl untouched, as in a story that never had one.
    if (!media.isEmpty()) s.mediaUrl = media;
    QCOMPARE(storyContentKindName(storyContentKind(s)), shown);
  }

  // Only groups with stories are played, and the chosen one keeps its place
  // among them; a chosen empty group gives no start.
  void playlist_data() {
    QTest::addColumn<QList<int>>("storyCounts");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QList<qint64>>("played");
    QTest::addColumn<int>("start");
    QTest::newRow("all full") << QList<int>{1, 2, 1} << 2 << QList<qint64>{1, 2, 3} << 2;
    // With counts 0, 2, 1 the first group drops out, users 2 and 3 are left, and the chosen index
    // 2 moves down to 1.
    QTest::newRow("empty before") << QList<int>{0, 2, 1} << 2 << QList<qint64>{2, 3} << 1;
    QTest::newRow("empty after") << QList<int>{1, 2, 0} << 0 << QList<qint64>{1, 2} << 0;
    QTest::newRow("chosen empty") << QList<int>{1, 0, 1} << 1 << QList<qint64>{1, 3} << -1;
    // An index outside the list gives no start but does not empty the playlist.
    QTest::newRow("out of range") << QList<int>{1} << 4 << QList<qint64>{1} << -1;
    QTest::newRow("negative") << QList<int>{1} << -1 << QList<qint64>{1} << -1;
    QTest::newRow("nothing") << QList<int>{} << 0 << QList<qint64>{} << -1;
  }
  void playlist() {
    QFETCH(QList<int>, storyCounts);
    QFETCH(int, chosen);
    QFETCH(QList<qint64>, played);
    QFETCH(int, start);
    QList<StoryGroup> groups;
    // User ids are the index plus one, so the ids that come back tell which groups were kept:
    // index 0 is user 1.
    for (int i = 0; i < storyCounts.size(); ++i) groups << group(i + 1, storyCounts[i]);
    const StoryPlaylist p = StoryPlaylist::of(groups, chosen);
    QList<qint64> ids;
    for (const StoryGroup& g : p.groups) ids << g.user.id;
    QCOMPARE(ids, played);
    // The column holds an int, so -1 stands for a playlist without a start.
    QCOMPARE(p.startIndex.value_or(-1), start);
  }

  // Lengths follow the area's width: at 720 px everything is twice as big.
  void geometryAt720() {
    // Lengths are given for an area 360 wide, so 720 makes the factor 2 for each number below.
    const double s = 720.0 / 360;
    StoryLayer text = *StoryLayer::fromJson(object(R"({"type":"text","text":"word word word word word word word word word word word word word word"})"), 0);
    const StoryLayerDrawing d(text, s);
    QCOMPARE(d.texts().size(), 1);
    QCOMPARE(d.texts()[0].font.pixelSize(), 56);
    // Text wraps at 80 percent of the width, 576 of 720.
    QCOMPARE(d.texts()[0].wrapWidth, 576.0);
    QVERIFY(d.size().width() <= 576.0);
    // Fourteen words cannot fit on one line, so the height is at least two lines of 61.6 px, less
    // half a pixel for rounding.
    QVERIFY(d.size().height() >= 2 * 56 * 1.1 - 0.5);  // wrapped
    QVERIFY(d.bleed() > 0);  // the shadow spills over

    // The drawing d was made before this change and has to keep its own measures, since the
    // padding is checked against them below.
    text.highlight = true;
    const StoryLayerDrawing backed(text, s);
    QCOMPARE(backed.boxes().size(), 1);
    // The backing has a radius of 10 at width 360, and pads the text by 8 at each side and by 2
    // above and below, all doubled here.
    QCOMPARE(backed.boxes()[0].radius, 20.0);
    QCOMPARE(backed.size().width(), d.size().width() + 2 * 16);
    QCOMPARE(backed.size().height(), d.size().height() + 2 * 4);

    const StoryLayerDrawing poll(*StoryLayer::fromJson(object(R"({"type":"poll","options":["a","b"]})"), 0), s);
    // A poll is 224 wide at width 360, so 448 here, and its bars are narrower by 24 px on each
    // side, which gives 400.
    QCOMPARE(poll.size().width(), 448.0);
    QCOMPARE(poll.boxes().size(), 3);  // the card and two bars
    QCOMPARE(poll.boxes()[1].rect.width(), 400.0);
    QCOMPARE(poll.boxes()[0].radius, 36.0);

    const StoryLayerDrawing pill(*StoryLayer::fromJson(object(R"({"type":"mention","username":"a"})"), 0), s);
    QCOMPARE(pill.texts()[0].font.pixelSize(), 28);
    // The pill is as wide as its text plus 48 px, and its radius is half its height, which makes
    // the ends round. Nothing is painted outside it, so its bleed is 0.
    QCOMPARE(pill.size().width(), pill.texts()[0].rect.width() + 48);
    QCOMPARE(pill.boxes()[0].radius, pill.size().height() / 2);
    QCOMPARE(pill.bleed(), 0.0);
  }

  void shownTexts_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("texts");
    // An empty label is replaced by a word when drawn, a blank one is drawn as it is, and a
    // missing one was already given "Открыть" on reading.
    QTest::newRow("link without label") << QByteArray(R"({"type":"link","label":""})") << QStringList{"🔗 Ссылка"};
    QTest::newRow("link blank label") << QByteArray(R"({"type":"link","label":" "})") << QStringList{"🔗  "};
    QTest::newRow("link default label") << QByteArray(R"({"type":"link"})") << QStringList{"🔗 Открыть"};
    QTest::newRow("mention without name") << QByteArray(R"({"type":"mention"})") << QStringList{"@username"};
    QTest::newRow("mention") << QByteArray(R"({"type":"mention","username":"anna"})") << QStringList{"@anna"};
    QTest::newRow("poll empties") << QByteArray(R"({"type":"poll","options":["","Да"]})")
                                  << QStringList{"Вопрос?", "Вариант", "Да"};
    QTest::newRow("emoji") << QByteArray(R"({"type":"emoji","emoji":"🎉"})") << QStringList{"🎉"};
  }
  void shownTexts() {
    QFETCH(QByteArray, json);
    QFETCH(QStringList, texts);
    const StoryLayerDrawing d(*StoryLayer::fromJson(QJsonDocument::fromJson(json).object(), 0), 1);
    QStringList shown;
    for (const auto& t : d.texts()) shown << t.text;
    QCOMPARE(shown, texts);
  }

  // What is drawn is bounded, whatever the model read.
  void drawnValuesBounded_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("size");
    QTest::newRow("inside") << QByteArray(R"({"type":"text","x":-50,"y":150,"size":100})") << -50.0 << 150.0 << 100.0;
    // The position is held between -100 and 200 and the size between 1 and 400. So 1e9 becomes 200
    // for x and 400 for size, and -1e9 becomes -100 for y.
    QTest::newRow("huge") << QByteArray(R"({"type":"text","x":1e9,"y":-1e9,"size":1e9})") << 200.0 << -100.0 << 400.0;
    QTest::newRow("tiny") << QByteArray(R"({"type":"emoji","size":-3})") << 50.0 << 50.0 << 1.0;
  }
  void drawnValuesBounded() {
    QFETCH(QByteArray, json);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, size);
    const StoryLayer l = *StoryLayer::fromJson(QJsonDocument::fromJson(json).object(), 0);
    QCOMPARE(l.drawnX(), x);
    QCOMPARE(l.drawnY(), y);
    QCOMPARE(l.drawnSize(), size);
    // Scale 3 is an area 1080 wide, where the largest size of 400 becomes 1200 px. The picture is
    // allocated by this measure, so it must stay limited for any input.
    const StoryLayerDrawing d(l, 3);
    QVERIFY(d.size().width() < 4000 && d.size().height() < 4000);
  }

  // A text picture built from the parts of the one before an edit has the
  // pixels of one built afresh, and draws again only the rows the edit
  // reached when the rest stays where it was.
  void editedTextFromParts_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<StoryFont>("font");
    QTest::addColumn<bool>("highlight");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<bool>("fewerRows");
    // Two words a line: "слово слово", "слово слово", "слово".
    const QString text = QStringLiteral("слово слово слово слово слово");
    // The last line is the short one, so one more letter does not make it the widest, and the
    // lines above keep their places.
    QTest::newRow("append") << text << text + "в" << StoryFont::Classic << true << 1.0 << true;
    QTest::newRow("delete") << text + "в" << text << StoryFont::Classic << true << 1.0 << true;
    QTest::newRow("change in the middle") << text << QStringLiteral("слово слово слого слово слово")
                                          << StoryFont::Classic << false << 1.0 << true;
    // Seven words need a fourth line where five needed three, so the picture gets taller and is
    // drawn in full.
    QTest::newRow("new line") << text << text + " слово слово" << StoryFont::Classic << true << 1.0 << false;
    // mid(6) skips the first word and its blank, so only "слово" becomes "слово!". The first line
    // is then the widest, which changes the width of the picture, and no row can be kept.
    QTest::newRow("widest line grows") << text << "слово! " + text.mid(6) << StoryFont::Classic << false << 1.0
                                       << false;
    QTest::newRow("serif") << text << text + "в" << StoryFont::Serif << false << 1.0 << true;
    QTest::newRow("glows") << text << text + "в" << StoryFont::Neon << false << 1.0 << true;
    QTest::newRow("emoji") << text << text + "🔥" << StoryFont::Mono << false << 1.0 << true;
    QTest::newRow("twice the pixels") << text << text + "в" << StoryFont::Classic << true << 2.0 << true;
  }
  void editedTextFromParts() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(StoryFont, font);
    QFETCH(bool, highlight);
    QFETCH(double, ratio);
    QFETCH(bool, fewerRows);
    const double scale = 1080.0 / 360;
    StoryLayer layer(1, LayerType::Text, {.text = before, .font = font, .highlight = highlight});
    const StoryLayerDrawing first(layer, scale);
    // Starts empty, so the first build draws everything and fills it; later builds reuse and
    // update it. The plain build(ratio) takes no parts and serves as the reference.
    std::shared_ptr<StoryLayerDrawing::Parts> parts;
    QCOMPARE(first.build(ratio, parts), first.build(ratio));
    QVERIFY(parts);

    layer.text = after;
    const StoryLayerDrawing edited(layer, scale);
    const QImage reused = edited.build(ratio, parts);
    QCOMPARE(reused, edited.build(ratio));
    // The picture has to carry its ratio, or it would be shown ratio times too large.
    QCOMPARE(reused.devicePixelRatio(), ratio);
    // drawnRows describes the latest build with these parts, so it has to be read before the next
    // one below changes them.
    QCOMPARE(StoryLayerDrawing::drawnRows(*parts) < reused.height(), fewerRows);

    // And back, from the edited parts.
    QCOMPARE(first.build(ratio, parts), first.build(ratio));
  }

  // Only a text layer's picture has parts; the others are drawn whole.
  void partsOnlyForText() {
    std::shared_ptr<StoryLayerDrawing::Parts> parts;
    const StoryLayerDrawing text(StoryLayer(1, LayerType::Text), 3);
    text.build(1, parts);
    QVERIFY(parts);
    // The parts still belong to the text layer when the poll is built. The poll must neither use
    // them nor leave them behind, or a later build could start from a picture that is not its own.
    const StoryLayerDrawing poll(StoryLayer(2, LayerType::Poll), 3);
    QCOMPARE(poll.build(1, parts), poll.build(1));
    QVERIFY(!parts);
  }
};

// Creates the application object, which fonts and text measures need, and runs the slots. The moc
// file below has to be included because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(StoryLayersTest)
#include "tst_story_layers.moc"
