; Top-down: seen from above. The player walks in four directions over the world (the whole Map)
; and the game is won when every Pickup of the world is collected. The engine is engine.s (copied
; here by Pixaroon from one place, the same for every Game Type); README.txt says what the game
; does and which generated symbols it reads.
;
; Edit freely: a build never overwrites a file you changed.

TOPDOWN = 1
.include "engine.s"
