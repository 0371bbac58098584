"""The beat corpus: real arrangements with their exact truth.

Most pieces are grooves of mma (Musical MIDI Accompaniment), whose styles were written by musicians for
accompaniment, with their intros, fills, endings and the timing and velocity spread their authors gave
them; a melody of our own is laid over many. The rest are arrangements of our own for what mma does not
have: electronic music (kick on every beat, off-beat bass and hats, breakdowns without drums), reggae,
solo piano, strings, brass and choir without drums, a live drummer's timing, pickups, ritardandos,
fermatas, tempo changes, a medley and a DJ mix.

Each piece is a function of its own name (its random choices are seeded by it), so the corpus is the
same on every machine.
"""

from arrange import (CLAP, CONGA, COWBELL, CRASH, HAT, KICK, MID_TOM, HIGH_TOM, LOW_TOM, OPEN_HAT, PEDAL_HAT,
                     RIDE, RIM, SHAKER, SNARE, TAMBOURINE, TPQ, Song, swing)

SOUNDFONTS = [
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf3/MuseScore_General.sf3",
]

PROGRESSIONS = {
    "pop": ["C", "G", "Am", "F"],
    "fifties": ["C", "Am", "F", "G"],
    "blues": ["C7", "F7", "C7", "C7", "F7", "F7", "C7", "C7", "G7", "F7", "C7", "G7"],
    "jazz": ["Dm7", "G7", "Cmaj7", "Cmaj7", "Em7", "A7", "Dm7", "G7"],
    "minor": ["Am", "F", "C", "G"],
    "latin": ["Am", "Dm", "E7", "Am"],
    "waltz": ["C", "C", "G7", "G7", "G7", "G7", "C", "C"],
    "folk": ["G", "C", "G", "D", "G", "C", "D", "G"],
    "gospel": ["C", "F", "C", "G", "Am", "F", "G", "C"],
    "modal": ["Dm7", "Dm7", "Em7", "Em7"],
    "dance": ["Am", "Am", "F", "G"],
    "ballad": ["C", "Em", "Am", "F", "Dm", "G", "C", "G"],
}

# Rhythms for melodies: bars of (start, duration) in quarter notes.
MELODY_44 = [
    [(0, 1), (1, 0.5), (1.5, 0.5), (2, 1.5), (3.5, 0.5)],
    [(0, 0.5), (0.5, 0.5), (1, 1), (2, 2)],
    [(0, 1.5), (1.5, 0.5), (2, 0.5), (2.5, 0.5), (3, 1)],
    [(0, 3), (3, 1)],
]
MELODY_34 = [[(0, 1), (1, 1), (2, 1)], [(0, 2), (2, 1)], [(0, 1.5), (1.5, 0.5), (2, 1)], [(0, 3)]]
MELODY_68 = [[(0, 1), (1, 0.5), (1.5, 1), (2.5, 0.5)], [(0, 1.5), (1.5, 1.5)], [(0, 0.5), (0.5, 0.5), (1, 0.5),
                                                                                 (1.5, 1.5)], [(0, 3)]]

PIECES = []


def piece(genre, sf=None, lead_in=0.0, lead_noise=0.0, fade_in=0.0, fade_out=0.0, crackle=0.0, trim=None):
    """Registers a piece: `lead_in` seconds of silence (or `lead_noise` seconds of hiss) before the music,
    fades in seconds, `crackle` a level of surface noise under all of it, `trim` (start, end) in seconds."""

    def register(build):
        PIECES.append({"name": build.__name__.replace("_", "-"), "genre": genre, "build": build, "sf": sf,
                       "lead_in": lead_in, "lead_noise": lead_noise, "fade_in": fade_in, "fade_out": fade_out,
                       "crackle": crackle, "trim": trim})
        return build

    return register


def bars_for(seconds, bpm, quarters_per_bar):
    return max(4, int(round(seconds * bpm / 60.0 / quarters_per_bar)))


def mma_source(groove, chords, bars, lib=None, transpose=0, extra=""):
    lines = []
    if lib:
        lines.append("Use %s" % lib)
    lines.append("Tempo 120")
    # mma's timing and velocity spread is random: seeded, so that every run renders the same piece.
    lines.append("RndSeed 1")
    if transpose:
        lines.append("Transpose %d" % transpose)
    lines.append(extra)
    lines.append("Groove %s" % groove)
    for bar in range(bars):
        lines.append(chords[bar % len(chords)])
    return "\n".join(lines) + "\n"


def mma_song(name, tempo, sections, signature="4/4", quarter_scale=1.0, lib=None, transpose=0, melody=None,
             melody_program=73, melody_rhythm=None, melody_low=67, pickup=None, extra=""):
    """A song of mma sections [(groove, bars, chords)], at `tempo` MIDI quarters per minute, with a melody of
    our own on channel 0 (GM `melody_program`) over the sections whose index is in `melody`."""
    song = Song(name)
    song.set_tempo(0, tempo)
    for i, (groove, bars, chords) in enumerate(sections):
        section = song.add_section(bars, signature, quarter_scale=quarter_scale)
        song.add_mma(mma_source(groove, chords, bars, lib, transpose, extra), section)
        if melody and i in melody:
            song.program(0, melody_program, 96)
            song.melody(section, chords, 0, melody_rhythm or MELODY_44, low=melody_low)
    if pickup:
        beats, pitches = pickup
        song.program(0, melody_program, 96)
        song.pickup(beats, 0, pitches)
    return song


def standard(name, groove, tempo, bars, prog, intro=True, end=True, lib=None, sig="4/4", scale=1.0, sus=None,
             melody=True, melody_program=73, melody_rhythm=None, pickup=None, transpose=0):
    """Intro (4 bars), the groove, its 'Sus' or another variation for the last third, the ending (2 bars)."""
    chords = PROGRESSIONS[prog]
    sections = []
    if intro:
        sections.append((groove + "Intro", 4, chords))
    main = bars - (4 if intro else 0) - (2 if end else 0)
    if sus:
        first = main * 2 // 3
        sections.append((groove, first, chords))
        sections.append((sus, main - first, chords))
    else:
        sections.append((groove, main, chords))
    if end:
        sections.append((groove + "End", 2, chords[:1]))
    melody_sections = {i for i in range(len(sections)) if 0 < i < len(sections) - (1 if end else 0)} if melody else None
    return mma_song(name, tempo, sections, sig, scale, lib, transpose, melody_sections, melody_program,
                    melody_rhythm, pickup=pickup)


# ---------------------------------------------------------------------------------------------------------
# Rock and pop (mma).


@piece("rock", lead_in=0.6)
def rock_basic_112():
    return standard("rock-basic-112", "BasicRock", 112, bars_for(90, 112, 4), "pop", sus="BasicRockSus")


@piece("rock", fade_out=6.0)
def rock_50s_168():
    return standard("rock-50s-168", "50sRock", 168, bars_for(80, 168, 4), "fifties", melody_program=65)


@piece("rock")
def rock_60s_132():
    return standard("rock-60s-132", "60sRock", 132, bars_for(90, 132, 4), "blues", sus="60sRockPlus",
                    melody_program=29)


@piece("pop", lead_in=1.5)
def softrock_92():
    return standard("softrock-92", "SoftRock", 92, bars_for(90, 92, 4), "ballad", pickup=(1.0, [72]))


@piece("pop", fade_out=8.0)
def rockballad_68():
    return standard("rockballad-68", "RockBallad", 68, bars_for(100, 68, 4), "minor", intro=True,
                    melody_program=0)


@piece("pop", lead_in=0.25)
def popballad_76():
    return standard("popballad-76", "PopBallad", 76, bars_for(100, 76, 4), "ballad", pickup=(2.0, [67, 69]),
                    melody_program=0)


@piece("pop")
def beat8_120():
    return standard("8beat-120", "8Beat", 120, bars_for(80, 120, 4), "pop", intro=False, sus="8BeatPlus")


@piece("rock", lead_noise=2.0)
def bubblerock_140():
    return standard("bubblerock-140", "BubbleRock", 140, bars_for(80, 140, 4), "pop", melody_program=81)


@piece("rock")
def folkrock_126():
    return standard("folkrock-126", "FolkRock", 126, bars_for(80, 126, 4), "folk", melody_program=22)


@piece("rock", fade_in=3.0)
def heavymetal_168():
    return standard("heavymetal-168", "HeavyMetal", 168, bars_for(70, 168, 4), "minor", lib="casio/heavymetal",
                    melody_program=30, transpose=-3)


@piece("funk")
def funk_104():
    return standard("funk-104", "Funk1", 104, bars_for(80, 104, 4), "modal", lib="casio/funk1", melody=False)


@piece("rnb", lead_in=0.9)
def rnb_92():
    return standard("rnb-92", "R&B", 92, bars_for(90, 92, 4), "gospel", melody_program=66)


@piece("disco")
def disco_boneym_128():
    return standard("disco-128", "BoneyM", 128, bars_for(80, 128, 4), "dance", melody_program=62)


@piece("funk")
def bvfunk_108():
    return standard("bvfunk-108", "BVFunk", 108, bars_for(80, 108, 4), "modal", melody=False)


@piece("pop")
def twist_152():
    return standard("twist-152", "Twist", 152, bars_for(70, 152, 4), "fifties", melody_program=65)


# ---------------------------------------------------------------------------------------------------------
# Jazz, swing and blues (mma).


@piece("jazz")
def swing_150():
    return standard("swing-150", "Swing", 150, bars_for(90, 150, 4), "jazz", sus="SwingWalk", melody_program=65,
                    melody_rhythm=[[(0, 1), (swing(1.5), 0.4), (2, 1), (3, 1)], [(0, 2), (2, 2)]])


@piece("jazz", fade_out=5.0)
def fastswing_200():
    return standard("fastswing-200", "FastSwing", 200, bars_for(70, 200, 4), "jazz", melody_program=56)


@piece("jazz")
def jazzcombo_126():
    return standard("jazzcombo-126", "JazzCombo", 126, bars_for(80, 126, 4), "jazz", intro=False, end=False,
                    melody_program=66)


@piece("jazz", lead_in=0.4)
def bigband_138():
    return standard("bigband-138", "BigBand", 138, bars_for(80, 138, 4), "jazz", melody_program=56)


@piece("jazz")
def slowjazz_64():
    return standard("slowjazz-64", "SlowJazz", 64, bars_for(100, 64, 4), "jazz", intro=False, end=False,
                    melody_program=66)


@piece("jazz")
def mellowjazz_96():
    return standard("mellowjazz-96", "MellowJazz", 96, bars_for(80, 96, 4), "jazz", melody_program=26)


@piece("jazz", lead_in=0.3)
def jazz54_168():
    return mma_song("jazz54-168", 168, [("Jazz54", bars_for(70, 168, 5), PROGRESSIONS["modal"])], "5/4",
                    melody={0}, melody_program=65,
                    melody_rhythm=[[(0, 1.5), (1.5, 0.5), (2, 1), (3, 2)], [(0, 2), (2, 1), (3, 1), (4, 1)]])


@piece("blues")
def blues_96():
    return standard("blues-96", "Blues", 96, bars_for(100, 96, 4), "blues", intro=False, melody_program=22)


@piece("blues", fade_out=6.0)
def slowblues_62():
    return standard("slowblues-62", "SlowBlues", 62, bars_for(100, 62, 4), "blues", intro=False, end=False,
                    melody_program=29)


@piece("blues")
def fastblues_150():
    return standard("fastblues-150", "FastBlues", 150, bars_for(70, 150, 4), "blues", intro=False, end=False,
                    melody_program=65)


@piece("blues", lead_in=1.1)
def shuffleboggie_132():
    return standard("shuffleboggie-132", "ShuffleBoggie", 132, bars_for(80, 132, 4), "blues", melody_program=0)


@piece("blues")
def boggiewoggie_120():
    return standard("boggiewoggie-120", "BoggieWoggie", 120, bars_for(80, 120, 4), "blues", intro=False,
                    end=False, melody=False)


@piece("jazz")
def dixie_180():
    return standard("dixie-180", "Dixie", 180, bars_for(70, 180, 4), "fifties", intro=False, melody_program=71)


@piece("jazz")
def ragtime_96():
    return standard("ragtime-96", "RagTime", 96, bars_for(80, 96, 4), "gospel", melody=False)


@piece("jazz")
def charleston_192():
    return standard("charleston-192", "Charleston", 192, bars_for(70, 192, 4), "fifties", intro=False,
                    melody_program=56)


# ---------------------------------------------------------------------------------------------------------
# Latin and dance (mma).


@piece("latin")
def bossanova_132():
    return standard("bossanova-132", "BossaNova", 132, bars_for(90, 132, 4), "jazz", sus="BossaNovaSus",
                    melody_program=73)


@piece("latin", lead_in=0.8)
def samba_104():
    return mma_song("samba-104", 104, [("SambaIntro", 4, PROGRESSIONS["latin"]),
                                      ("SambaPlus", bars_for(80, 104, 4) - 4, PROGRESSIONS["latin"])],
                    melody={1}, melody_program=73)


@piece("latin")
def salsa_176():
    return standard("salsa-176", "Salsa", 176, bars_for(75, 176, 4), "latin", melody_program=56)


@piece("latin")
def mambo_168():
    return standard("mambo-168", "Mambo", 168, bars_for(75, 168, 4), "latin", melody_program=65)


@piece("latin")
def chacha_116():
    return standard("chacha-116", "ChaCha", 116, bars_for(80, 116, 4), "latin", melody_program=73)


@piece("latin", fade_out=5.0)
def rhumba_100():
    return standard("rhumba-100", "Rhumba", 100, bars_for(80, 100, 4), "latin", intro=False, melody_program=71)


@piece("latin")
def beguine_122():
    return standard("beguine-122", "Beguine", 122, bars_for(80, 122, 4), "minor", melody_program=21)


@piece("latin")
def tango_124():
    return standard("tango-124", "Tango", 124, bars_for(80, 124, 4), "latin", melody_program=21)


@piece("latin")
def bolero_96():
    return standard("bolero-96", "Bolero", 96, bars_for(80, 96, 4), "latin", melody_program=24)


@piece("latin", lead_in=2.2)
def merengue_130():
    return standard("merengue-130", "Merengue", 130, bars_for(70, 130, 4), "pop", melody_program=21)


@piece("caribbean")
def ska_150():
    return standard("ska-150", "Ska", 150, bars_for(70, 150, 4), "pop", intro=False, melody_program=56)


@piece("caribbean")
def calypso_112():
    return standard("calypso-112", "Calypso", 112, bars_for(80, 112, 4), "folk", melody_program=114)


@piece("dance")
def quickstep_200():
    return standard("quickstep-200", "QuickStep", 200, bars_for(70, 200, 4), "fifties", intro=False,
                    melody_program=56)


@piece("dance")
def foxtrot_118():
    return standard("foxtrot-118", "Foxtrot", 118, bars_for(80, 118, 4), "jazz", intro=False, end=False,
                    melody_program=65)


@piece("dance")
def jive_168():
    return standard("jive-168", "Jive", 168, bars_for(70, 168, 4), "fifties", melody_program=65)


# ---------------------------------------------------------------------------------------------------------
# Country and folk (mma).


@piece("country")
def countryswing_160():
    return standard("countryswing-160", "CountrySwing", 160, bars_for(75, 160, 4), "folk", melody_program=110)


@piece("country", lead_in=0.5)
def bluegrass_176():
    return standard("bluegrass-176", "BlueGrass", 176, bars_for(70, 176, 4), "folk", melody_program=105)


@piece("country")
def slowcountry_72():
    return standard("slowcountry-72", "SlowCountry", 72, bars_for(100, 72, 4), "folk", intro=False,
                    melody_program=25)


@piece("country")
def zydeco_128():
    return standard("zydeco-128", "Zydeco", 128, bars_for(80, 128, 4), "folk", melody_program=21)


@piece("folk", fade_out=6.0)
def folk_100():
    return standard("folk-100", "Folk", 100, bars_for(80, 100, 4), "folk", melody_program=22)


# ---------------------------------------------------------------------------------------------------------
# Waltzes and other metres (mma).


@piece("waltz")
def waltz_100():
    return standard("waltz-100", "Waltz", 100, bars_for(80, 100, 3), "waltz", sig="3/4", melody_program=40,
                    melody_rhythm=MELODY_34)


@piece("waltz", lead_in=1.0)
def jazzwaltz_144():
    return standard("jazzwaltz-144", "JazzWaltz", 144, bars_for(80, 144, 3), "jazz", sig="3/4",
                    melody_program=66, melody_rhythm=MELODY_34)


@piece("waltz")
def fastjazzwaltz_192():
    return standard("fastjazzwaltz-192", "FastJazzWaltz", 192, bars_for(70, 192, 3), "jazz", sig="3/4",
                    melody_program=73, melody_rhythm=MELODY_34, intro=False)


@piece("waltz", fade_out=5.0)
def vienesewaltz_176():
    return standard("vienesewaltz-176", "VieneseWaltz", 176, bars_for(75, 176, 3), "waltz", sig="3/4",
                    melody_program=40, melody_rhythm=MELODY_34)


@piece("waltz")
def countrywaltz_112():
    return standard("countrywaltz-112", "CountryWaltz", 112, bars_for(80, 112, 3), "folk", sig="3/4",
                    melody_program=110, melody_rhythm=MELODY_34)


@piece("waltz")
def rockwaltz_132():
    return standard("rockwaltz-132", "RockWaltz", 132, bars_for(75, 132, 3), "minor", sig="3/4",
                    melody_program=29, melody_rhythm=MELODY_34, intro=False)


@piece("waltz", lead_in=0.4)
def popwaltz_150():
    return mma_song("popwaltz-150", 150, [("PopWaltzIntro", 4, PROGRESSIONS["waltz"]),
                                         ("PopWaltz", bars_for(75, 150, 3) - 4, PROGRESSIONS["waltz"])],
                    "3/4", lib="casio/popwaltz", melody={1}, melody_program=0, melody_rhythm=MELODY_34,
                    pickup=(1.0, [67]))


@piece("six-eight")
def march68_120():
    # "Time 2": a MIDI quarter is a dotted quarter; 120 of them a minute are 180 quarter notes.
    return mma_song("march68-120", 120, [("68March", bars_for(75, 180, 3), PROGRESSIONS["folk"]),
                                         ("68MarchEnd", 2, ["G"])], "6/8", quarter_scale=1.5, melody={0},
                    melody_program=56, melody_rhythm=[[(0, 0.667), (0.667, 0.333), (1, 1)], [(0, 2)]])


@piece("six-eight")
def swing68_210():
    # "Time 6": a MIDI quarter is an eighth; 210 of them are 105 quarter notes.
    return mma_song("swing68-210", 210, [("68Swing", bars_for(80, 105, 3), PROGRESSIONS["jazz"])], "6/8",
                    quarter_scale=0.5, melody={0}, melody_program=65,
                    melody_rhythm=[[(0, 2), (2, 1), (3, 2), (5, 1)], [(0, 3), (3, 3)]])


@piece("six-eight", fade_out=6.0)
def blues68_168():
    return mma_song("blues68-168", 168, [("Blues68", bars_for(90, 84, 3), PROGRESSIONS["blues"])], "6/8",
                    quarter_scale=0.5, melody={0}, melody_program=29,
                    melody_rhythm=[[(0, 3), (3, 2), (5, 1)], [(0, 1), (1, 1), (2, 1), (3, 3)]])


@piece("six-eight")
def afrocuban_144():
    return mma_song("afrocuban-144", 144, [("Afro-Cuban", bars_for(75, 144, 3), PROGRESSIONS["latin"])], "6/8",
                    melody={0}, melody_program=73, melody_rhythm=MELODY_68)


@piece("twelve-eight")
def ballad128_60():
    # "128": four beats of a triplet feel, each MIDI quarter a dotted quarter.
    return mma_song("ballad128-60", 60, [("Ballad128Intro", 4, PROGRESSIONS["ballad"]),
                                         ("Ballad128", bars_for(100, 90, 6) - 4, PROGRESSIONS["ballad"])],
                    "12/8", quarter_scale=1.5, melody={1}, melody_program=0)


@piece("twelve-eight", lead_in=0.7)
def blues128_72():
    return mma_song("blues128-72", 72, [("Blues128", bars_for(100, 108, 6), PROGRESSIONS["blues"])], "12/8",
                    quarter_scale=1.5, melody={0}, melody_program=29)


@piece("twelve-eight")
def rock128_84():
    return mma_song("rock128-84", 84, [("Rock128Intro", 4, PROGRESSIONS["fifties"]),
                                       ("Rock128", bars_for(90, 126, 6) - 4, PROGRESSIONS["fifties"])],
                    "12/8", quarter_scale=1.5, melody={1}, melody_program=65)


@piece("march")
def march_120():
    return mma_song("march-120", 120, [("March", bars_for(80, 120, 4), PROGRESSIONS["folk"]),
                                       ("MarchEnd", 2, ["G"])], melody={0}, melody_program=56)


@piece("march", lead_in=0.5)
def bwmarch_110():
    return standard("bwmarch-110", "BWMarch", 110, bars_for(80, 110, 4), "folk", melody_program=56)


@piece("polka")
def polka_132():
    return standard("polka-132", "Polka", 132, bars_for(70, 132, 4), "folk", melody_program=21)


# ---------------------------------------------------------------------------------------------------------
# Without drums (mma).


@piece("hymn", lead_in=0.5)
def hymn_80():
    return standard("hymn-80", "Hymn", 80, bars_for(80, 80, 4), "gospel", melody_program=19)


@piece("arpeggio")
def arpeggio_96():
    return mma_song("arpeggio-96", 96, [("Arpeggio4", bars_for(70, 96, 4), PROGRESSIONS["ballad"])],
                    melody={0}, melody_program=73, melody_rhythm=[[(0, 2), (2, 2)], [(0, 4)]])


@piece("arpeggio")
def arpeggiowaltz_132():
    return mma_song("arpeggiowaltz-132", 132, [("ArpeggioWaltz", bars_for(70, 132, 3), PROGRESSIONS["waltz"])],
                    "3/4", melody={0}, melody_program=68, melody_rhythm=MELODY_34)


@piece("ballad", lead_in=1.0)
def stringballad_70():
    return mma_song("stringballad-70", 70, [("StringBallad", bars_for(90, 70, 4), PROGRESSIONS["ballad"])],
                    melody={0}, melody_program=71, melody_rhythm=[[(0, 2), (2, 1), (3, 1)], [(0, 4)]])


# ---------------------------------------------------------------------------------------------------------
# Electronic (mma's casio and zoom styles, and our own).


@piece("electronic")
def trance_mma_138():
    return standard("trance-mma-138", "Trance", 138, bars_for(75, 138, 4), "dance", melody_program=81)


@piece("electronic", lead_in=0.5)
def house_casio_126():
    return standard("house-casio-126", "House", 126, bars_for(75, 126, 4), "dance", lib="casio/house",
                    melody_program=81)


@piece("electronic")
def techno_casio_140():
    return standard("techno-casio-140", "Techno", 140, bars_for(70, 140, 4), "dance", lib="casio/techno",
                    melody=False)


@piece("electronic")
def rave_casio_150():
    return standard("rave-casio-150", "Rave", 150, bars_for(70, 150, 4), "dance", lib="casio/rave",
                    melody_program=81)


@piece("electronic")
def triphop_86():
    return standard("triphop-86", "TripHop", 86, bars_for(90, 86, 4), "minor", lib="casio/triphop",
                    melody_program=89)


@piece("hiphop")
def hiphop_casio_92():
    return standard("hiphop-casio-92", "Hip-Hop", 92, bars_for(80, 92, 4), "minor", lib="casio/hip-hop",
                    melody=False)


def four_on_the_floor(song, section, chords, kick=True, hats="offbeat", bass="offbeat", stabs=True, clap=True,
                      first_bar=0, bars=None):
    bars = section.bars - first_bar if bars is None else bars
    pattern = {}
    if kick:
        pattern[KICK] = "X...x...x...x..."
    if clap:
        pattern[CLAP] = "....x.......x..."
    if hats == "offbeat":
        pattern[OPEN_HAT] = "..x...x...x...x."
    elif hats == "sixteenths":
        pattern[HAT] = "oxoxoxoxoxoxoxox"
    if pattern:
        song.drums(section, pattern, bars=bars, first_bar=first_bar)
    if bass == "offbeat":
        song.bass(section, chords, 1, [(0.5, 0.4), (1.5, 0.4), (2.5, 0.4), (3.5, 0.4)], low=33, first_bar=first_bar)
    elif bass == "rolling":
        song.bass(section, chords, 1, [(b + f, 0.22) for b in range(4) for f in (0.25, 0.5, 0.75)], low=33,
                  first_bar=first_bar, velocity=90)
    if stabs:
        song.comp(section, chords, 2, [(0.5, 0.3), (1.5, 0.3), (2.5, 0.3), (3.5, 0.3)], low=57, count=4,
                  velocity=70, first_bar=first_bar)


@piece("electronic", trim=(0.0, 16.0))
def house_loop_120():
    # A 16 s loop: the kick on every beat, the bass on every off-beat, open hats between.
    song = Song("house-loop-120")
    song.set_tempo(0, 120)
    section = song.add_section(8)
    song.program(1, 38)
    song.program(2, 81, 80)
    four_on_the_floor(song, section, PROGRESSIONS["dance"], clap=False, stabs=False)
    return song


@piece("electronic", fade_out=8.0)
def house_124():
    song = Song("house-124")
    song.set_tempo(0, 124)
    chords = ["Am7", "Am7", "Dm7", "Em7"]
    song.program(1, 38)
    song.program(2, 4, 84)
    song.program(3, 89, 70)
    intro = song.add_section(16)
    four_on_the_floor(song, intro, chords, bass=None, stabs=False)
    main = song.add_section(32)
    four_on_the_floor(song, main, chords)
    breakdown = song.add_section(8)
    song.comp(breakdown, chords, 3, [(0, 4)], low=57, count=4, velocity=70, length=1.0)
    song.drums(breakdown, {OPEN_HAT: "..x...x...x...x."}, first_bar=4)
    outro = song.add_section(24)
    four_on_the_floor(song, outro, chords)
    song.drums(main, {CRASH: "X" + "." * 15}, bars=1)
    song.drums(outro, {CRASH: "X" + "." * 15}, bars=1)
    return song


@piece("electronic")
def trance_140():
    song = Song("trance-140")
    song.set_tempo(0, 140)
    chords = ["Am", "F", "C", "G"]
    song.program(1, 38)
    song.program(2, 81, 80)
    song.program(3, 50, 80)
    song.program(4, 80, 78)
    intro = song.add_section(16)
    four_on_the_floor(song, intro, chords, bass="rolling", stabs=False)
    main = song.add_section(32)
    four_on_the_floor(song, main, chords, bass="rolling")
    song.melody(main, chords, 4, [[(b * 0.5, 0.45) for b in range(8)]], low=69)
    # The breakdown: pads and an arpeggio, no drums; a snare roll builds to the drop.
    breakdown = song.add_section(16)
    song.comp(breakdown, chords, 3, [(0, 4)], low=57, count=4, velocity=72, length=1.0)
    song.melody(breakdown, chords, 4, [[(b * 0.25, 0.24) for b in range(16)]], low=69, velocity=70)
    song.drums(breakdown, {SNARE: "x.x.x.x.x.x.x.x."}, bars=2, first_bar=12)
    song.drums(breakdown, {SNARE: "xxxxxxxxxxxxxxxx"}, bars=2, first_bar=14)
    drop = song.add_section(32)
    four_on_the_floor(song, drop, chords, bass="rolling")
    song.melody(drop, chords, 4, [[(b * 0.5, 0.45) for b in range(8)]], low=69)
    song.drums(drop, {CRASH: "X" + "." * 15}, bars=1)
    return song


@piece("electronic", lead_in=0.3)
def techno_145():
    song = Song("techno-145")
    song.set_tempo(0, 145)
    chords = ["Dm", "Dm", "Dm", "C"]
    song.program(1, 39)
    song.program(2, 87, 70)
    for bars, kick in ((8, True), (32, True), (8, False), (24, True)):
        section = song.add_section(bars)
        song.drums(section, {HAT: "oxoxoxoxoxoxoxox", CLAP: "....x.......x..."})
        if kick:
            song.drums(section, {KICK: "X...x...x...x..."})
            song.bass(section, chords, 1, [(0.75, 0.2), (1.75, 0.2), (2.75, 0.2), (3.75, 0.2)], low=38)
        song.comp(section, chords, 2, [(0.5, 0.2), (1.25, 0.2), (2.75, 0.2)], low=62, count=3, velocity=64)
    return song


@piece("electronic")
def handsup_150():
    song = Song("handsup-150")
    song.set_tempo(0, 150)
    chords = ["F", "G", "Em", "Am"]
    song.program(1, 38)
    song.program(2, 81, 84)
    song.program(4, 80, 80)
    for bars in (16, 32, 16):
        section = song.add_section(bars)
        four_on_the_floor(song, section, chords)
        song.melody(section, chords, 4, [[(0, 0.75), (0.75, 0.75), (1.5, 1), (2.5, 0.5), (3, 1)]], low=72)
    return song


@piece("electronic", fade_out=4.0)
def drumandbass_174():
    song = Song("drumandbass-174")
    song.set_tempo(0, 174)
    chords = ["Fm", "Fm", "Db", "Eb"]
    song.program(1, 38)
    song.program(3, 89, 70)
    intro = song.add_section(8)
    song.comp(intro, chords, 3, [(0, 4)], low=56, count=4, velocity=70, length=1.0)
    song.drums(intro, {RIDE: "x.x.x.x.x.x.x.x."}, first_bar=4)
    main = song.add_section(48)
    song.drums(main, {KICK: "X.........x.....", SNARE: "....X.......X...", HAT: "x.xox.xxx.xox.xo",
                      RIDE: "..x...x...x...x."})
    song.bass(main, chords, 1, [(0, 2.5), (2.5, 1.5)], low=29, length=0.98)
    song.comp(main, chords, 3, [(0, 4)], low=56, count=4, velocity=62, length=1.0)
    return song


@piece("electronic")
def dubstep_140():
    # Half time: the snare on the third beat of four at 140.
    song = Song("dubstep-140")
    song.set_tempo(0, 140)
    chords = ["Em", "Em", "C", "D"]
    song.program(1, 38)
    song.program(2, 87, 80)
    intro = song.add_section(8)
    song.drums(intro, {HAT: "x.x.x.x.x.x.x.x."})
    song.comp(intro, chords, 2, [(0, 4)], low=52, count=3, velocity=60, length=1.0)
    main = song.add_section(40)
    song.drums(main, {KICK: "X.........x.....", SNARE: "........X.......", HAT: "x.x.x.x.xxx.x.x."})
    song.bass(main, chords, 1, [(0, 0.5), (0.75, 0.25), (1, 1), (2.5, 0.5), (3, 0.75)], low=28)
    return song


@piece("hiphop", lead_in=0.8)
def hiphop_90():
    song = Song("hiphop-90")
    song.set_tempo(0, 90)
    chords = ["Cm7", "Cm7", "Fm7", "G7"]
    song.program(1, 33)
    song.program(2, 4, 76)
    section = song.add_section(36)
    hats = [(i * 0.25 if i % 2 == 0 else i * 0.25 + 0.06) for i in range(16)]  # swung sixteenths
    for bar in range(section.bars):
        base = section.start_tick + bar * section.bar_ticks
        for t, d in ((0, KICK), (1.5, KICK), (2.75, KICK), (1, SNARE), (3, SNARE)):
            song.note(base + int(t * TPQ), TPQ // 8, 9, d, 110, jitter_ms=3)
        for t in hats:
            song.note(base + int(t * TPQ), TPQ // 8, 9, HAT, 70 + song.rng.randint(-15, 15), jitter_ms=3)
    song.bass(section, chords, 1, [(0, 1.25), (1.5, 0.5), (2.75, 1)], low=36)
    song.comp(section, chords, 2, [(0, 1.5), (2, 1.5)], low=60, count=4, velocity=64)
    return song


@piece("pop", lead_in=0.5)
def synthpop_118():
    # A pickup on the synth, crashes on bar 1 of each section and pushes on the "and" of four before them.
    song = Song("synthpop-118")
    song.set_tempo(0, 118)
    chords = ["C", "G", "Am", "F"]
    song.program(1, 38)
    song.program(2, 90, 76)
    song.program(4, 81, 88)
    for bars in (8, 16, 16, 8):
        section = song.add_section(bars)
        song.drums(section, {KICK: "x.....x.x.......", SNARE: "....x.......x...", HAT: "x.x.x.x.x.x.x.x."})
        song.drums(section, {CRASH: "X" + "." * 15}, bars=1)
        song.bass(section, chords, 1, [(b * 0.5, 0.45) for b in range(8)], low=36)
        song.comp(section, chords, 2, [(0, 2), (2, 2)], low=55, count=4)
        song.melody(section, chords, 4, MELODY_44, low=69)
        # The push: the last bar's chord and a crash anticipated by an eighth.
        last = section.start_tick + (bars - 1) * section.bar_ticks
        song.note(last + int(3.5 * TPQ), TPQ // 2, 9, CRASH, 112)
    song.pickup(1.0, 4, [76, 74])
    return song


# ---------------------------------------------------------------------------------------------------------
# Reggae.


@piece("reggae")
def reggae_onedrop_76():
    song = Song("reggae-onedrop-76")
    song.set_tempo(0, 76)
    chords = ["Am", "Am", "Dm", "Em"]
    song.program(1, 33)
    song.program(2, 27, 80)
    song.program(3, 17, 64)
    section = song.add_section(32)
    song.drums(section, {KICK: "........X.......", RIM: "........X.......", HAT: "x.x.x.x.x.x.x.x."})
    song.comp(section, chords, 2, [(1, 0.25), (3, 0.25)], low=57, count=3, velocity=88)  # the skank on 2 and 4
    song.comp(section, chords, 3, [(1.5, 0.2), (3.5, 0.2)], low=60, count=3, velocity=56)  # organ bubble
    song.bass(section, chords, 1, [(0, 0.75), (1.5, 0.5), (2.5, 0.5), (3, 0.75)], low=33)
    return song


@piece("reggae")
def reggae_zoom_82():
    song = Song("reggae-zoom-82")
    song.set_tempo(0, 82)
    chords = ["G", "C", "G", "D"]
    section = song.add_section(32)
    song.add_mma(mma_source("REGG02", chords, 32, lib="zoom/reggae"), section)
    song.program(1, 33)
    song.program(2, 27, 80)
    song.comp(section, chords, 2, [(0.5, 0.2), (1.5, 0.2), (2.5, 0.2), (3.5, 0.2)], low=55, count=3, velocity=84)
    song.bass(section, chords, 1, [(0, 1), (1.5, 0.5), (2, 1), (3.5, 0.5)], low=31)
    return song


# ---------------------------------------------------------------------------------------------------------
# Piano alone.


def alberti(song, section, chords, channel, low=48):
    for bar in range(section.bars):
        c = song.chord_notes(chords[bar % len(chords)], low, 3)
        figure = [c[0], c[2], c[1], c[2]]
        for i in range(int(section.bar_quarters * 2)):
            tick = section.start_tick + bar * section.bar_ticks + i * TPQ // 2
            song.note(tick, TPQ // 2, channel, figure[i % 4], 58 + (8 if i % 2 == 0 else 0))


@piece("piano")
def piano_sonatina_112():
    song = Song("piano-sonatina-112")
    song.set_tempo(0, 112)
    chords = ["C", "G7", "C", "F", "C", "G7", "C", "C"]
    song.program(0, 0)
    section = song.add_section(40)
    alberti(song, section, chords, 0)
    song.melody(section, chords, 0, MELODY_44, low=67)
    return song


@piece("piano", fade_out=0.0)
def piano_sonatina_rit_104():
    # The same kind of piece with a ritardando over its last four bars and a long last chord.
    song = Song("piano-sonatina-rit-104")
    song.set_tempo(0, 104)
    chords = ["G", "D7", "G", "C", "G", "D7", "G", "G"]
    song.program(0, 0)
    section = song.add_section(36)
    alberti(song, section, chords, 0, low=43)
    song.melody(section, chords, 0, MELODY_44, low=67)
    song.ramp(section.start_tick + 32 * section.bar_ticks, section.end_tick, 104, 70)
    return song


@piece("piano")
def piano_waltz_168():
    song = Song("piano-waltz-168")
    song.set_tempo(0, 168)
    chords = ["F", "F", "C7", "C7", "C7", "C7", "F", "F"]
    song.program(0, 0)
    section = song.add_section(bars_for(75, 168, 3), "3/4")
    for bar in range(section.bars):
        c = song.chord_notes(chords[bar % len(chords)], 53, 3)
        base = section.start_tick + bar * section.bar_ticks
        song.note(base, TPQ, 0, c[0] - 12, 84)
        for k in (1, 2):
            for p in c:
                song.note(base + k * TPQ, TPQ // 2, 0, p, 56)
    song.melody(section, chords, 0, MELODY_34, low=69)
    song.pickup(1.0, 0, [72])
    return song


@piece("piano", lead_in=0.6)
def piano_nocturne_78():
    # 12/8 at a dotted quarter of 52: 78 quarter notes a minute; the left hand in flowing eighths.
    song = Song("piano-nocturne-78")
    song.set_tempo(0, 78)
    chords = ["Eb", "Cm", "Ab", "Bb7"]
    song.program(0, 0)
    section = song.add_section(16, "12/8")
    for bar in range(section.bars):
        c = song.chord_notes(chords[bar % len(chords)], 39, 3)
        figure = [c[0], c[2], c[1] + 12, c[2] + 12, c[1] + 12, c[2]]
        for i in range(12):
            tick = section.start_tick + bar * section.bar_ticks + i * TPQ // 2
            song.note(tick, TPQ // 2, 0, figure[i % 6], 50 + (10 if i % 3 == 0 else 0))
    song.melody(section, chords, 0, [[(0, 1.5), (1.5, 1.0), (2.5, 0.5), (3, 3)], [(0, 3), (3, 1.5), (4.5, 1.5)]],
                low=67, scale=(0, 2, 3, 5, 7, 8, 10))
    return song


@piece("piano")
def piano_ragtime_92():
    song = Song("piano-ragtime-92")
    song.set_tempo(0, 92)
    chords = ["C", "C", "F", "F", "C", "A7", "D7", "G7"]
    song.program(0, 0)
    section = song.add_section(32)
    for bar in range(section.bars):
        c = song.chord_notes(chords[bar % len(chords)], 55, 3)
        base = section.start_tick + bar * section.bar_ticks
        for beat in range(4):
            tick = base + beat * TPQ
            if beat % 2 == 0:
                song.note(tick, TPQ // 2, 0, c[0] - 24 + (7 if beat == 2 else 0), 88)
            else:
                for p in c:
                    song.note(tick, TPQ // 2, 0, p - 12, 64)
    song.melody(section, chords, 0, [[(0, 0.5), (0.5, 0.75), (1.25, 0.75), (2, 0.5), (2.5, 0.5), (3, 1)],
                                     [(0, 0.25), (0.25, 0.5), (0.75, 1.25), (2, 2)]], low=72)
    return song


@piece("piano", fade_out=5.0)
def piano_ballad_66():
    song = Song("piano-ballad-66")
    song.set_tempo(0, 66)
    chords = PROGRESSIONS["ballad"]
    song.program(0, 1)
    section = song.add_section(24)
    song.comp(section, chords, 0, [(0, 1), (1, 1), (2, 1), (3, 1)], low=52, count=4, velocity=58, length=0.95)
    song.bass(section, chords, 0, [(0, 4)], low=36, velocity=70)
    song.melody(section, chords, 0, MELODY_44, low=67)
    song.pickup(1.5, 0, [64, 65, 67], rhythm=[(0, 0.5), (0.5, 0.5), (1.0, 0.5)])
    return song


# ---------------------------------------------------------------------------------------------------------
# Strings, brass and choir, without drums.


def chorale(song, section, chords, channels, rhythm_bars, lows=(36, 48, 55, 64), velocity=74):
    """Four voices on the chords, each on its own channel, moving together on `rhythm_bars`."""
    for bar in range(section.bars):
        root_chord = chords[bar % len(chords)]
        for start, dur in rhythm_bars[bar % len(rhythm_bars)]:
            for v, (channel, low) in enumerate(zip(channels, lows)):
                p = song.chord_notes(root_chord, low, 4)[v % 3 if v else 0]
                tick = section.start_tick + bar * section.bar_ticks + int(round(start * TPQ))
                song.note(tick, int(dur * TPQ * 0.97), channel, p, velocity + song.rng.randint(-6, 6))


@piece("orchestral", lead_in=0.5)
def strings_chorale_72():
    song = Song("strings-chorale-72")
    song.set_tempo(0, 72)
    chords = ["D", "G", "A", "D", "Bm", "G", "A7", "D"]
    for c, prog in ((0, 43), (1, 42), (2, 41), (3, 40)):
        song.program(c, prog, 100)
    section = song.add_section(24)
    chorale(song, section, chords, (0, 1, 2, 3), [[(0, 1), (1, 1), (2, 2)], [(0, 2), (2, 1), (3, 1)]])
    return song


@piece("orchestral")
def strings_ostinato_126():
    # Film music in 6/8: a spiccato ostinato, low strings on the downbeats, horns above.
    song = Song("strings-ostinato-126")
    song.set_tempo(0, 126)
    chords = ["Dm", "Dm", "Bb", "C"]
    song.program(0, 48, 90)
    song.program(1, 43, 96)
    song.program(2, 60, 90)
    section = song.add_section(bars_for(80, 126, 3), "6/8")
    for bar in range(section.bars):
        c = song.chord_notes(chords[bar % len(chords)], 50, 3)
        base = section.start_tick + bar * section.bar_ticks
        for i in range(6):
            song.note(base + i * TPQ // 2, TPQ // 4, 0, c[(0, 1, 2, 0, 2, 1)[i]], 84 if i % 3 == 0 else 60)
        song.note(base, section.bar_ticks, 1, c[0] - 24, 90)
    song.melody(section, chords, 2, MELODY_68, low=60, scale=(0, 2, 3, 5, 7, 8, 10))
    return song


@piece("orchestral")
def brass_fanfare_100():
    song = Song("brass-fanfare-100")
    song.set_tempo(0, 100)
    chords = ["Bb", "F", "Gm", "Eb", "Bb", "F", "Bb", "Bb"]
    for c, prog in ((0, 56), (1, 56), (2, 57), (3, 58)):
        song.program(c, prog, 100)
    section = song.add_section(28)
    chorale(song, section, chords, (3, 2, 1, 0), [[(0, 0.75), (0.75, 0.25), (1, 1), (2, 0.75), (2.75, 0.25), (3, 1)],
                                                  [(0, 1), (1, 1), (2, 2)]], lows=(34, 46, 58, 65))
    return song


@piece("orchestral", fade_out=4.0)
def orchestra_minuet_126():
    song = Song("orchestra-minuet-126")
    song.set_tempo(0, 126)
    chords = ["G", "D7", "G", "C", "G", "D7", "G", "G"]
    song.program(0, 45, 96)  # pizzicato bass
    song.program(1, 48, 84)
    song.program(2, 73, 96)
    section = song.add_section(bars_for(75, 126, 3), "3/4")
    for bar in range(section.bars):
        c = song.chord_notes(chords[bar % len(chords)], 43, 3)
        base = section.start_tick + bar * section.bar_ticks
        song.note(base, TPQ // 2, 0, c[0] - 12, 96)
        for k in (1, 2):
            for p in c:
                song.note(base + k * TPQ, TPQ // 2, 1, p + 12, 60)
    song.melody(section, chords, 2, MELODY_34, low=74)
    song.pickup(1.0, 2, [74])
    return song


@piece("choral", lead_in=1.0)
def choir_80():
    song = Song("choir-80")
    song.set_tempo(0, 80)
    chords = ["F", "Bb", "C", "F", "Dm", "Bb", "C7", "F"]
    for c, prog in ((0, 52), (1, 52), (2, 53), (3, 52)):
        song.program(c, prog, 100)
    section = song.add_section(20)
    chorale(song, section, chords, (0, 1, 2, 3), [[(0, 2), (2, 1), (3, 1)], [(0, 1), (1, 1), (2, 1), (3, 1)]],
            lows=(41, 50, 57, 65))
    return song


@piece("march")
def marching_band_116():
    song = Song("marching-band-116")
    song.set_tempo(0, 116)
    chords = ["Eb", "Bb7", "Eb", "Ab", "Eb", "Bb7", "Eb", "Eb"]
    for c, prog in ((0, 58), (1, 57), (2, 56), (3, 72)):
        song.program(c, prog, 100)
    section = song.add_section(32)
    song.drums(section, {KICK: "x.......x.......", SNARE: "x..gx.g.x..gx.gg", CRASH: "....x.......x..."})
    song.bass(section, chords, 0, [(0, 1), (2, 1)], low=34)
    song.comp(section, chords, 1, [(1, 0.5), (3, 0.5)], low=53, count=3, velocity=72)
    song.melody(section, chords, 2, MELODY_44, low=65)
    song.melody(section, chords, 3, [[(i * 0.5, 0.5) for i in range(8)]], low=79, velocity=70)
    return song


# ---------------------------------------------------------------------------------------------------------
# Human timing, tempo that moves, sections and mixes.


@piece("rock")
def live_drummer_104():
    # A drummer's timing: every hit off by a few milliseconds, the band drifting ahead and behind by up to
    # 8 ms; the tempo itself never changes.
    song = Song("live-drummer-104")
    song.set_tempo(0, 104)
    chords = PROGRESSIONS["pop"]
    song.program(1, 34)
    song.program(2, 29, 84)
    section = song.add_section(bars_for(110, 104, 4))
    drift = 0.0
    for bar in range(section.bars):
        drift = max(-8.0, min(8.0, drift + song.rng.gauss(0.0, 2.0)))
        base = section.start_tick + bar * section.bar_ticks
        shift = int(round(drift / 1000.0 * 104 / 60.0 * TPQ))
        for i in range(8):
            tick = base + shift + i * TPQ // 2
            song.note(tick, TPQ // 8, 9, HAT, 72 + (14 if i % 2 == 0 else 0), jitter_ms=6)
            if i in (0, 5) or (i == 3 and bar % 2):
                song.note(tick, TPQ // 8, 9, KICK, 108, jitter_ms=6)
            if i in (2, 6):
                song.note(tick, TPQ // 8, 9, SNARE, 112, jitter_ms=6)
        if bar % 8 == 7:
            for k in range(4):
                song.note(base + shift + 3 * TPQ + k * TPQ // 4, TPQ // 8, 9, (HIGH_TOM, MID_TOM, LOW_TOM, LOW_TOM)[k],
                          100, jitter_ms=6)
        if bar % 8 == 0:
            song.note(base + shift, TPQ, 9, CRASH, 110, jitter_ms=6)
    song.bass(section, chords, 1, [(0, 1.5), (1.5, 0.5), (2, 1.5), (3.5, 0.5)], low=28, jitter_ms=7)
    song.comp(section, chords, 2, [(0, 1.5), (1.5, 1), (2.5, 1.5)], low=52, count=3, jitter_ms=7, strum_ms=12)
    return song


@piece("rock", fade_out=6.0)
def live_band_moving_120():
    # A band whose tempo wanders between about 116 and 124 and pushes in the chorus: a map, not one tempo.
    song = Song("live-band-moving-120")
    chords = PROGRESSIONS["fifties"]
    song.program(1, 34)
    song.program(2, 29, 84)
    song.program(4, 65, 90)
    section = song.add_section(56)
    bpm = 118.0
    for bar in range(section.bars):
        target = 123.0 if 24 <= bar < 40 else 117.5
        bpm += 0.35 * (target - bpm) + song.rng.gauss(0.0, 0.4)
        song.set_tempo(section.start_tick + bar * section.bar_ticks, round(bpm, 2))
    song.drums(section, {KICK: "x.....x.x.......", SNARE: "....x.......x...", HAT: "x.x.x.x.x.x.x.x."}, jitter_ms=4)
    song.bass(section, chords, 1, [(b * 0.5, 0.45) for b in range(8)], low=28, jitter_ms=4)
    song.comp(section, chords, 2, [(0, 2), (2, 2)], low=52, count=3, jitter_ms=4, strum_ms=10)
    song.melody(section, chords, 4, MELODY_44, low=65)
    return song


@piece("tempo-change")
def section_change_96_120():
    # A verse at 96 and, after a fill, a chorus at 120.
    song = Song("section-change-96-120")
    song.set_tempo(0, 96)
    chords = PROGRESSIONS["pop"]
    verse = song.add_section(24)
    song.add_mma(mma_source("SoftRock", chords, 24), verse)
    chorus = song.add_section(28)
    song.set_tempo(chorus.start_tick, 120)
    song.add_mma(mma_source("8Beat", chords, 28), chorus)
    song.program(0, 73, 96)
    song.melody(verse, chords, 0, MELODY_44)
    song.melody(chorus, chords, 0, MELODY_44)
    return song


@piece("tempo-change")
def accelerando_polka_100_140():
    song = Song("accelerando-polka-100-140")
    song.set_tempo(0, 100)
    section = song.add_section(56)
    song.add_mma(mma_source("Polka", PROGRESSIONS["folk"], 56), section)
    song.ramp(section.start_tick + 8 * section.bar_ticks, section.start_tick + 40 * section.bar_ticks, 100, 140)
    song.program(0, 21, 96)
    song.melody(section, PROGRESSIONS["folk"], 0, MELODY_44)
    return song


@piece("tempo-change", lead_in=0.5)
def hymn_fermatas_76():
    # A hymn whose phrases end on a held chord: every eighth bar's last beat lasts three.
    song = Song("hymn-fermatas-76")
    song.set_tempo(0, 76)
    section = song.add_section(32)
    song.add_mma(mma_source("Hymn", PROGRESSIONS["gospel"], 32), section)
    for bar in range(7, 32, 8):
        hold = section.start_tick + bar * section.bar_ticks + 3 * TPQ
        song.set_tempo(hold, 76 / 3.0)
        song.set_tempo(hold + TPQ, 76)
    return song


@piece("medley")
def medley_153_120_104():
    # Ten minutes: a waltz at 153, then rock at 120, then a ballad at 104.
    song = Song("medley-153-120-104")
    song.set_tempo(0, 153)
    w = song.add_section(bars_for(200, 153, 3), "3/4")
    song.add_mma(mma_source("Waltz", PROGRESSIONS["waltz"], w.bars), w)
    song.program(0, 40, 90)
    song.melody(w, PROGRESSIONS["waltz"], 0, MELODY_34)
    r = song.add_section(bars_for(200, 120, 4))
    song.set_tempo(r.start_tick, 120)
    song.add_mma(mma_source("BasicRock", PROGRESSIONS["pop"], r.bars), r)
    song.melody(r, PROGRESSIONS["pop"], 0, MELODY_44)
    b = song.add_section(bars_for(200, 104, 4))
    song.set_tempo(b.start_tick, 104)
    song.add_mma(mma_source("PopBallad", PROGRESSIONS["ballad"], b.bars), b)
    song.melody(b, PROGRESSIONS["ballad"], 0, MELODY_44)
    return song


@piece("dj-mix")
def djmix_122_128():
    # Two house tracks: the second mixed in at the first's tempo, then the tempo glides to 128 over 16 bars.
    song = Song("djmix-122-128")
    song.set_tempo(0, 122)
    song.program(1, 38)
    song.program(2, 4, 80)
    song.program(5, 39)
    song.program(6, 81, 74)
    a_chords, b_chords = ["Am7", "Am7", "Dm7", "Em7"], ["F", "G", "Am", "Am"]
    a = song.add_section(64)
    four_on_the_floor(song, a, a_chords)
    blend = song.add_section(16)
    song.drums(blend, {KICK: "X...x...x...x...", OPEN_HAT: "..x...x...x...x."})
    song.bass(blend, a_chords, 1, [(0.5, 0.4), (1.5, 0.4), (2.5, 0.4), (3.5, 0.4)], low=33, velocity=70)
    song.drums(blend, {HAT: "oxoxoxoxoxoxoxox", CLAP: "....x.......x..."})
    song.bass(blend, b_chords, 5, [(0.75, 0.2), (1.75, 0.2), (2.75, 0.2), (3.75, 0.2)], low=36, velocity=80)
    glide = song.add_section(16)
    song.ramp(glide.start_tick, glide.end_tick, 122, 128)
    b = song.add_section(64)
    for s in (glide, b):
        song.drums(s, {KICK: "X...x...x...x...", HAT: "oxoxoxoxoxoxoxox", CLAP: "....x.......x..."})
        song.bass(s, b_chords, 5, [(0.75, 0.2), (1.75, 0.2), (2.75, 0.2), (3.75, 0.2)], low=36)
        song.comp(s, b_chords, 6, [(0.5, 0.3), (2.0, 0.3), (3.5, 0.3)], low=60, count=3, velocity=66)
    return song


def all_pieces():
    return list(PIECES)


# ---------------------------------------------------------------------------------------------------------
# Drum machines: drums alone, as a drum program's songs are, with fills and crashes at the sections.

DRUM_STYLES = {
    "rock": {KICK: "x.......x.x.....", SNARE: "....x.......x...", HAT: "x.x.x.x.x.x.x.x."},
    "house": {KICK: "x...x...x...x...", CLAP: "....x.......x...", OPEN_HAT: "..x...x...x...x.", HAT: "x.x.x.x.x.x.x.x."},
    "breaks": {KICK: "x.........x.....", SNARE: "....x.......x...", HAT: "x.x.x.x.x.x.x.x."},
    "hiphop": {KICK: "x.....x...x.....", SNARE: "....x.......x...", HAT: "x.x.x.x.x.x.x.x."},
    "funk": {KICK: "x..x..x...x..x..", SNARE: "....x..g.g..x..g", HAT: "xxxxxxxxxxxxxxxx"},
    "disco": {KICK: "x...x...x...x...", SNARE: "....x.......x...", OPEN_HAT: "..x...x...x...x.", HAT: "x...x...x...x..."},
}


def drum_machine(name, style, tempo, bars=32, swung=False):
    song = Song(name)
    song.set_tempo(0, tempo)
    for part in range(bars // 8):
        section = song.add_section(8)
        pattern = dict(DRUM_STYLES[style])
        song.drums(section, pattern, bars=7)
        # A fill in the eighth bar, a crash on the next section's first beat.
        song.drums(section, {k: v for k, v in pattern.items() if k == KICK}, bars=1, first_bar=7)
        song.drums(section, {SNARE: "....x.x.xxxxXxXx", HIGH_TOM: "........x.x.....", LOW_TOM: "..........x.x.x."},
                   bars=1, first_bar=7)
        song.drums(section, {CRASH: "X" + "." * 15}, bars=1)
    if swung:
        song.notes = [(t + (int(0.12 * TPQ) if (t % TPQ) == TPQ // 2 else 0), d, c, n, v) for t, d, c, n, v in song.notes]
    return song


for _style, _tempo, _lead in (("rock", 70, 0.37), ("rock", 88, 0.0), ("rock", 128, 0.5), ("rock", 155, 0.2),
                              ("house", 124, 1.2), ("house", 150, 0.0), ("house", 180, 0.3),
                              ("breaks", 165, 0.2), ("breaks", 174, 0.0), ("hiphop", 72, 0.3), ("hiphop", 85, 0.8),
                              ("hiphop", 92, 0.0), ("funk", 100, 0.4), ("disco", 118, 0.0)):
    def _build(style=_style, tempo=_tempo):
        return drum_machine("drums-%s-%d" % (style, tempo), style, tempo, bars=24 if tempo < 100 else 32)
    _build.__name__ = "drums_%s_%d" % (_style, _tempo)
    piece("drum-machine", lead_in=_lead)(_build)


@piece("drum-machine")
def drums_swing_ride_132():
    # A swing ride's "ding, ding-a" with the hi-hat's foot on 2 and 4 and a kick feathered on every beat.
    song = Song("drums-swing-ride-132")
    song.set_tempo(0, 132)
    section = song.add_section(32)
    for bar in range(section.bars):
        base = section.start_tick + bar * section.bar_ticks
        for beat in range(4):
            tick = base + beat * TPQ
            song.note(tick, TPQ // 4, 9, RIDE, 96 if beat % 2 else 84)
            if beat % 2:
                song.note(tick + 2 * TPQ // 3, TPQ // 4, 9, RIDE, 70)
                song.note(tick, TPQ // 4, 9, PEDAL_HAT, 90)
            song.note(tick, TPQ // 4, 9, KICK, 50)
        if bar % 4 == 3:
            song.note(base + int(3.667 * TPQ), TPQ // 4, 9, SNARE, 100)
    return song
