#!/usr/bin/env python3
"""Writes the benchmark inputs: a mixed Hebrew and English corpus and the
pathological inputs, each at a large and a small size.

Usage: bench/make_corpus.py DIR [--size-mb N] [--small-mb M]

Everything comes from a fixed seed, so every machine gets the same bytes.
A megabyte here is 10^6 bytes. Files written into DIR:

  corpus.txt        mixed lines of 0 to 200 characters, about N MB
  oneline.txt       the corpus as one line: every LF but the last is a space
  alternating.txt   "aש" repeated, one line
  lf.txt            LF only
  spaces.txt        spaces only

and the same names with ".small" before ".txt" at about M MB; the small
corpus is the first M MB of the large one, cut at a line end.
"""
import argparse
import os
import random
import sys

SEED = 20240607
POOL_BYTES = 4_000_000
CHUNK_LINES = 64
MAX_LINE = 200

HEBREW = (
    "של את על לא הוא היא זה זאת גם כי אם או אבל רק עוד כל יותר מאוד אני אתה "
    "אנחנו הם הן יש אין היה היתה יהיה עם בין אחרי לפני תחת מול כמו כך איך "
    "למה מתי איפה מה מי שלום תודה בבקשה בוקר ערב לילה יום שבוע חודש שנה "
    "ראשון שני שלישי רביעי חמישי שישי שבת עיר רחוב בית ספר מכתב עבודה משרד "
    "חברה מנהל עובד לקוח מחיר כסף שקל אחוז מספר טלפון כתובת דואר הודעה "
    "מערכת תוכנה מחשב קובץ תיקייה שורה מילה אות דף מסמך גרסה עדכון בדיקה "
    "שגיאה הצלחה בעיה פתרון שאלה תשובה דוגמה תוצאה נתונים רשימה טבלה עמודה "
    "ירושלים תל אביב חיפה באר שבע ישראל ממשלה כנסת בחירות חדשות עיתון "
    "מורה תלמיד כיתה שיעור מבחן ציון אוניברסיטה מחקר מאמר פרק סעיף "
    "הלך בא אמר עשה נתן לקח ראה שמע כתב קרא ידע חשב רצה יכול צריך אפשר "
    "גדול קטן חדש ישן טוב רע יפה חשוב נכון ברור פשוט קשה קל מהר לאט "
    "ילד ילדה איש אישה משפחה חבר אבא אמא אח אחות סבא סבתא מים לחם חלב "
    "קפה תה ארוחה מטבח חדר חלון דלת שולחן כיסא מכונית אוטובוס רכבת מטוס "
    "המערכת הקובץ השורה הלקוח המחיר בעבודה לבית מהמשרד כשהוא שהיא וגם "
    "ובין ולכן לעומת בהתאם במסגרת באמצעות לגבי כלומר למשל בערך לפחות"
).split()

# Pointed words, with dagesh, shin and sin dots, meteg and vowels from the
# points block; a few joined by maqaf.
POINTED = [
    "שָׁלוֹם", "בְּרֵאשִׁית", "הַיּוֹם", "תּוֹרָה", "מַיִם", "שָׁמַיִם", "יִשְׂרָאֵל",
    "בְּבַקָּשָׁה", "תּוֹדָה", "סֵפֶר", "עִבְרִית", "לְשׁוֹן", "מִשְׁפָּט", "חָכְמָה",
    "בֵּית־סֵפֶר", "רֹאשׁ־הַשָּׁנָה", "כָּל־הַיּוֹם", "וַיֹּאמֶר", "אֱלֹהִים", "שׂמְחָה",
]

ABBREVIATIONS = ["צה״ל", "ארה״ב", "ת״א", "בע״מ", "עו״ד", "ד״ר", "גב׳", "מס׳"]

ENGLISH = (
    "the of and to in is that for it with as was on be at by this have from "
    "or one had not but what all were when we there can an your which their "
    "said if do will each about how up out them then she many some so these "
    "would other into has more her two like him see time could no make than "
    "first been its who now people my made over did down only way find use "
    "may water long little very after words called just where most know "
    "file line text server client user version update error message report "
    "data table column value order price total number page section chapter "
    "email phone address office meeting project team release build test"
).split()

PROPER = [
    "Linux", "Windows", "Python", "GitHub", "Google", "Microsoft", "Unicode",
    "UTF-8", "HTML", "API", "CPU", "USB", "PDF", "JSON", "Tel-Aviv", "Haifa",
    "Jerusalem", "Israel", "John", "Sarah", "David", "Michael", "OK", "TV",
]

PUNCT_AFTER = [",", ",", ",", ".", ".", ";", ":", "!", "?", "...", ""]


def number(rng):
    kind = rng.randrange(12)
    if kind == 0:
        return f"{rng.randrange(1, 100)}%"
    if kind == 1:
        return f"{rng.randrange(0, 100)}.{rng.randrange(0, 10)}"
    if kind == 2:
        return f"{rng.randrange(1, 29)}/{rng.randrange(1, 13)}/{rng.randrange(1990, 2030)}"
    if kind == 3:
        return f"{rng.randrange(0, 24):02d}:{rng.randrange(0, 60):02d}"
    if kind == 4:
        return f"0{rng.randrange(2, 10)}-{rng.randrange(1000000, 9999999)}"
    if kind == 5:
        return f"${rng.randrange(1, 10000)}"
    if kind == 6:
        return f"₪{rng.randrange(1, 10000)}"
    if kind == 7:
        return f"{rng.randrange(1, 1000)},{rng.randrange(0, 1000):03d}"
    if kind == 8:
        return f"-{rng.randrange(1, 100)}"
    if kind == 9:
        return f"{rng.randrange(1, 10)}.{rng.randrange(0, 10)}.{rng.randrange(0, 30)}"
    return str(rng.randrange(0, 2000))


def word(rng, hebrew_share):
    r = rng.random()
    if r < 0.08:
        return number(rng)
    if r < 0.09:
        return rng.choice(POINTED)
    if r < 0.10:
        return rng.choice(ABBREVIATIONS)
    if r < 0.10 + hebrew_share * 0.90:
        return rng.choice(HEBREW)
    if rng.random() < 0.12:
        return rng.choice(PROPER)
    w = rng.choice(ENGLISH)
    return w.capitalize() if rng.random() < 0.1 else w


def phrase(rng, hebrew_share, words):
    out = []
    for _ in range(words):
        w = word(rng, hebrew_share)
        r = rng.random()
        if r < 0.025:
            w = f"({w})"
        elif r < 0.035:
            w = f"[{w}]"
        elif r < 0.040:
            w = f"{{{w}}}"
        elif r < 0.055:
            w = f"\"{w}\""
        out.append(w)
    # Brackets around a few words, the shape of an aside.
    if words > 3 and rng.random() < 0.2:
        a = rng.randrange(0, words - 2)
        b = rng.randrange(a + 1, min(words, a + 5))
        opener, closer = rng.choice([("(", ")"), ("(", ")"), ("[", "]"), ("{", "}")])
        out[a] = opener + out[a]
        out[b] = out[b] + closer
    return out


def line(rng):
    r = rng.random()
    if r < 0.02:
        return ""
    # Most lines are Hebrew with English inside, some the other way round.
    hebrew_share = rng.choice([0.85, 0.85, 0.85, 0.7, 0.7, 0.5, 0.2, 1.0, 0.0])
    indent = "\t" if rng.random() < 0.03 else ""
    limit = min(MAX_LINE - len(indent), int(rng.expovariate(1 / 70)) + 1)
    parts = []
    length = 0
    while length < limit:
        for w in phrase(rng, hebrew_share, rng.randrange(2, 9)):
            parts.append(w)
            length += len(w) + 1
        parts[-1] += rng.choice(PUNCT_AFTER)
        if rng.random() < 0.05:
            parts.append(rng.choice(["-", "–", "/", "&", "+", "="]))
            length += 2
    text = " ".join(parts)
    if len(text) > limit:
        cut = text.rfind(" ", 0, limit)
        text = text[:cut] if cut > 0 else text[:limit]
    return indent + text.rstrip(" ")


def pool_chunks(rng):
    chunks, chunk, size = [], [], 0
    while size < POOL_BYTES:
        chunk.append(line(rng))
        if len(chunk) == CHUNK_LINES:
            data = ("\n".join(chunk) + "\n").encode("utf-8")
            chunks.append(data)
            size += len(data)
            chunk = []
    return chunks


def corpus(rng, size):
    chunks = pool_chunks(rng)
    parts, total = [], 0
    # The pool in a shuffled order again and again: repeated material, but no
    # short period for the branch predictor or the caches to learn.
    while total < size:
        order = list(range(len(chunks)))
        rng.shuffle(order)
        for i in order:
            parts.append(chunks[i])
            total += len(chunks[i])
            if total >= size:
                break
    return cut_at_line(b"".join(parts), size)


def cut_at_line(data, size):
    end = data.rfind(b"\n", 0, size)
    return data[: end + 1]


def one_line(data):
    return data[:-1].replace(b"\n", b" ") + b"\n"


def write(directory, name, data):
    path = os.path.join(directory, name)
    with open(path + ".part", "wb") as f:
        f.write(data)
    os.replace(path + ".part", path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dir")
    parser.add_argument("--size-mb", type=float, default=100)
    parser.add_argument("--small-mb", type=float, default=10)
    args = parser.parse_args()
    size = int(args.size_mb * 1_000_000)
    small = int(args.small_mb * 1_000_000)
    if not 0 < small <= size:
        sys.exit("make_corpus.py: need 0 < --small-mb <= --size-mb")
    os.makedirs(args.dir, exist_ok=True)

    big = corpus(random.Random(SEED), size)
    little = cut_at_line(big, small)
    alternating = "aש".encode("utf-8")
    for suffix, n, text in ((".txt", size, big), (".small.txt", small, little)):
        write(args.dir, "corpus" + suffix, text)
        write(args.dir, "oneline" + suffix, one_line(text))
        write(args.dir, "alternating" + suffix, alternating * (n // len(alternating)))
        write(args.dir, "lf" + suffix, b"\n" * n)
        write(args.dir, "spaces" + suffix, b" " * n)


if __name__ == "__main__":
    main()
