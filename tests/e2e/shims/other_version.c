/* Preloaded into the game, makes the library it runs with say it is another
 * version than the one the game was built against. */
char allegro_id[] = "Allegro 4.4.9, Unix";
