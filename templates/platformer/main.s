; Platformer: a side view with gravity. The player walks and jumps over the level's tiles; each
; Map row is a level whose right end leads to the next one. The engine is engine.s (copied here
; by Pixaroon from one place, the same for every Game Type); README.txt says what the game does
; and which generated symbols it reads.
;
; Edit freely: a build never overwrites a file you changed.

TOPDOWN = 0
.include "engine.s"
