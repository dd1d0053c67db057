"""The game's taunts, one of which is the last thing the door writes before it waits for a
move: the benchmarks' callers know by them that the door sits in its key wait."""
TAUNTS = [b"Make a move...", b"Better tippy-toe now!", b"Go for it, Sluggo!",
          b"So what are you going to do?", b"Hope you're good at dancing...",
          b"What are you waiting for, a map?", b"Well, don't just stand there... Move it!",
          b"Quit crying and get moving!", b"Watch out or you'll get FUBAR...",
          b"Go head.  Make my day...", b"Feeling lucky?", b"So far, so good...",
          b"Can you make it?"]
