// placeholder until the song edit dialog lands
