<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
    <context>
        <name>AudioDialog</name>
        <message>
            <source>Audio</source>
            <translation>Son</translation>
        </message>
        <message>
            <source>S&amp;ound</source>
            <translation>&amp;Son</translation>
        </message>
        <message>
            <source>&amp;Microphone</source>
            <translation>&amp;Microphone</translation>
        </message>
        <message>
            <source>Level</source>
            <translation>Niveau</translation>
        </message>
        <message>
            <source>Microphone level</source>
            <translation>Niveau du microphone</translation>
        </message>
        <message>
            <source>&amp;Speaker</source>
            <translation>&amp;Haut-parleur</translation>
        </message>
        <message>
            <source>&amp;Ring</source>
            <translation>Sonne&amp;rie</translation>
        </message>
        <message>
            <source>&amp;Test</source>
            <translation>&amp;Tester</translation>
        </message>
        <message>
            <source>&amp;Echo cancellation</source>
            <translation>Annulation d'é&amp;cho</translation>
        </message>
        <message>
            <source>&amp;Noise suppression</source>
            <translation>Réduction du &amp;bruit</translation>
        </message>
        <message>
            <source>Automatic &amp;gain</source>
            <translation>&amp;Gain automatique</translation>
        </message>
        <message>
            <source>O&amp;K</source>
            <translation>&amp;OK</translation>
        </message>
        <message>
            <source>C&amp;ancel</source>
            <translation>Ann&amp;uler</translation>
        </message>
        <message>
            <source>Sound card</source>
            <translation>Carte son</translation>
        </message>
        <message>
            <source>No audio (calls stay silent)</source>
            <translation>Pas de son (les appels restent muets)</translation>
        </message>
        <message>
            <source>Audio files (plays %1, records into %2)</source>
            <translation>Fichiers audio (lit %1, enregistre dans %2)</translation>
        </message>
        <message>
            <source>Default</source>
            <translation>Par défaut</translation>
        </message>
        <message>
            <source>%1 (not found: the default device is used)</source>
            <translation>%1 (introuvable : le périphérique par défaut est utilisé)</translation>
        </message>
        <message>
            <source>No sound device could play the ring tone. Check that a speaker or headset is connected, or choose another device.</source>
            <translation>Aucun périphérique son n'a pu jouer la sonnerie. Vérifiez qu'un haut-parleur ou un casque est branché, ou choisissez un autre périphérique.</translation>
        </message>
        <message>
            <source>Default (%1)</source>
            <translation>Par défaut (%1)</translation>
        </message>
    </context>
    <context>
        <name>CAddNewContact</name>
        <message>
            <source>Contacts</source>
            <translation>Contacts</translation>
        </message>
        <message>
            <source>&amp;Name</source>
            <translation>&amp;Nom</translation>
        </message>
        <message>
            <source>Phone N&amp;umber</source>
            <translation>Numéro de &amp;téléphone</translation>
        </message>
        <message>
            <source>&amp;Save</source>
            <translation>&amp;Enregistrer</translation>
        </message>
        <message>
            <source>&amp;Delete</source>
            <translation>&amp;Supprimer</translation>
        </message>
        <message>
            <source>&amp;Call</source>
            <translation>&amp;Appeler</translation>
        </message>
        <message>
            <source>S&amp;ms</source>
            <translation>S&amp;MS</translation>
        </message>
        <message>
            <source>C&amp;ancel</source>
            <translation>Ann&amp;uler</translation>
        </message>
    </context>
    <context>
        <name>CCallLogDlg</name>
        <message>
            <source>Call Log</source>
            <translation>Journal des appels</translation>
        </message>
        <message>
            <source>Call log</source>
            <translation>Journal des appels</translation>
        </message>
        <message>
            <source>C&amp;lear</source>
            <translation>&amp;Effacer</translation>
        </message>
        <message>
            <source>&amp;Call</source>
            <translation>&amp;Appeler</translation>
        </message>
        <message>
            <source>&amp;Sms</source>
            <translation>S&amp;MS</translation>
        </message>
        <message>
            <source>&amp;OK</source>
            <translation>&amp;OK</translation>
        </message>
        <message>
            <source>C&amp;ancel</source>
            <translation>Ann&amp;uler</translation>
        </message>
    </context>
    <context>
        <name>CCorvaneDlg1</name>
        <message>
            <source>Duration</source>
            <translation>Durée</translation>
        </message>
        <message>
            <source>Audio Status</source>
            <translation>État du son</translation>
        </message>
        <message>
            <source>Number</source>
            <translation>Numéro</translation>
        </message>
        <message>
            <source>Star</source>
            <translation>Étoile</translation>
        </message>
        <message>
            <source>Hash</source>
            <translation>Dièse</translation>
        </message>
        <message>
            <source>Save as contact</source>
            <translation>Enregistrer comme contact</translation>
        </message>
        <message>
            <source>Save the number as a contact</source>
            <translation>Enregistre le numéro comme contact</translation>
        </message>
        <message>
            <source>Call</source>
            <translation>Appeler</translation>
        </message>
        <message>
            <source>Call the number, or hang up during a call (Enter in the number box)</source>
            <translation>Appelle le numéro, ou raccroche pendant un appel (Entrée dans la zone du numéro)</translation>
        </message>
        <message>
            <source>Delete last digit</source>
            <translation>Effacer le dernier chiffre</translation>
        </message>
        <message>
            <source>Delete the last character of the number</source>
            <translation>Efface le dernier caractère du numéro</translation>
        </message>
        <message>
            <source>&amp;Volume 100 %</source>
            <translation>&amp;Volume 100 %</translation>
        </message>
        <message>
            <source>Speaker volume</source>
            <translation>Volume du haut-parleur</translation>
        </message>
        <message>
            <source>Contacts</source>
            <translation>Contacts</translation>
        </message>
        <message>
            <source>Call Phones</source>
            <translation>Appelez les téléphones</translation>
        </message>
        <message>
            <source>About</source>
            <translation>À propos</translation>
        </message>
        <message>
            <source>About Corvane</source>
            <translation>À propos de Corvane</translation>
        </message>
        <message>
            <source>Contact</source>
            <translation>Contacts</translation>
        </message>
        <message>
            <source>Open the contacts (Ctrl+K)</source>
            <translation>Ouvre les contacts (Ctrl+K)</translation>
        </message>
        <message>
            <source>Call Log</source>
            <translation>Journal des appels</translation>
        </message>
        <message>
            <source>Open the call log (Ctrl+L)</source>
            <translation>Ouvre le journal des appels (Ctrl+L)</translation>
        </message>
        <message>
            <source>Account</source>
            <translation>Compte</translation>
        </message>
        <message>
            <source>Tools: the account settings</source>
            <translation>Outils : les réglages du compte</translation>
        </message>
        <message>
            <source>Reconnect</source>
            <translation>Reconnecter</translation>
        </message>
        <message>
            <source>Sign in again (Ctrl+R)</source>
            <translation>Se reconnecte (Ctrl+R)</translation>
        </message>
        <message>
            <source>SMS</source>
            <translation>SMS</translation>
        </message>
        <message>
            <source>Write an SMS</source>
            <translation>Écrit un SMS</translation>
        </message>
        <message>
            <source>Ineternet error !!!
Exiting app.</source>
            <translation>Erreur Internet !!!
L'application se ferme.</translation>
        </message>
        <message>
            <source>&amp;Dialer</source>
            <translation>&amp;Composeur</translation>
        </message>
        <message>
            <source>&amp;Sign Out</source>
            <translation>&amp;Se déconnecter</translation>
        </message>
        <message>
            <source>C&amp;onnection</source>
            <translation>C&amp;onnexion</translation>
        </message>
        <message>
            <source>&amp;Reconnect</source>
            <translation>&amp;Reconnecter</translation>
        </message>
        <message>
            <source>E&amp;xit</source>
            <translation>&amp;Quitter</translation>
        </message>
        <message>
            <source>&amp;Contact</source>
            <translation>Con&amp;tact</translation>
        </message>
        <message>
            <source>&amp;IVR</source>
            <translation>&amp;SVI</translation>
        </message>
        <message>
            <source>&amp;Add New</source>
            <translation>&amp;Ajouter</translation>
        </message>
        <message>
            <source>&amp;Save</source>
            <translation>&amp;Enregistrer</translation>
        </message>
        <message>
            <source>&amp;Contacts</source>
            <translation>&amp;Contacts</translation>
        </message>
        <message>
            <source>Call &amp;Log</source>
            <translation>&amp;Journal des appels</translation>
        </message>
        <message>
            <source>S&amp;MS</source>
            <translation>S&amp;MS</translation>
        </message>
        <message>
            <source>Se&amp;tting</source>
            <translation>Réglage&amp;s</translation>
        </message>
        <message>
            <source>&amp;Account</source>
            <translation>&amp;Compte</translation>
        </message>
        <message>
            <source>A&amp;udio</source>
            <translation>&amp;Son</translation>
        </message>
        <message>
            <source>Mute</source>
            <translation>Muet</translation>
        </message>
        <message>
            <source>Silence the microphone during a call (Ctrl+M)</source>
            <translation>Coupe le microphone pendant un appel (Ctrl+M)</translation>
        </message>
        <message>
            <source>&amp;Call</source>
            <translation>&amp;Appeler</translation>
        </message>
        <message>
            <source>&amp;Edit</source>
            <translation>&amp;Modifier</translation>
        </message>
        <message>
            <source>&amp;Delete</source>
            <translation>&amp;Supprimer</translation>
        </message>
        <message>
            <source>&amp;Volume %1 %</source>
            <translation>&amp;Volume %1 %</translation>
        </message>
        <message>
            <source>About %1</source>
            <translation>À propos de %1</translation>
        </message>
        <message>
            <source>The softphone for the prepaid calling service of %1.

Licence: %2.</source>
            <translation>Le téléphone logiciel du service d'appels prépayés de %1.

Licence : %2.</translation>
        </message>
        <message>
            <source>Hang up</source>
            <translation>Raccrocher</translation>
        </message>
        <message>
            <source>Muted</source>
            <translation>Muet</translation>
        </message>
        <message>
            <source>Do you want to recieve the call?</source>
            <translation>Voulez-vous prendre l'appel ?</translation>
        </message>
        <message>
            <source>Low balance</source>
            <translation>Crédit faible</translation>
        </message>
        <message>
            <source>Calls go on without sound.</source>
            <translation>Les appels continuent sans son.</translation>
        </message>
    </context>
    <context>
        <name>CSmsDialog</name>
        <message>
            <source>SMS</source>
            <translation>SMS</translation>
        </message>
        <message>
            <source>&amp;To</source>
            <translation>&amp;Destinataires</translation>
        </message>
        <message>
            <source>Numbers, separated by commas</source>
            <translation>Numéros, séparés par des virgules</translation>
        </message>
        <message>
            <source>Pick a recipient from the contacts</source>
            <translation>Choisir un destinataire dans les contacts</translation>
        </message>
        <message>
            <source>Pick a recipient</source>
            <translation>Choisir un destinataire</translation>
        </message>
        <message>
            <source>&amp;Button1</source>
            <translation>&amp;Contacts…</translation>
        </message>
        <message>
            <source>&amp;Message</source>
            <translation>&amp;Message</translation>
        </message>
        <message>
            <source>Message</source>
            <translation>Message</translation>
        </message>
        <message>
            <source>A letter or digit takes one character of the room, a space or sign three, an accented, Greek, Cyrillic, Arabic or Hebrew letter six, a Chinese, Japanese or Korean character nine and an emoji twelve, as the SMS service is sent them.</source>
            <translation>Une lettre ou un chiffre prend un caractère de la place, une espace ou un signe trois, une lettre accentuée, grecque, cyrillique, arabe ou hébraïque six, un caractère chinois, japonais ou coréen neuf et un emoji douze, tels qu'ils sont envoyés au service SMS.</translation>
        </message>
        <message>
            <source>&amp;Send</source>
            <translation>&amp;Envoyer</translation>
        </message>
        <message>
            <source>C&amp;ancel</source>
            <translation>Ann&amp;uler</translation>
        </message>
        <message>
            <source>This SMS does not fit in one request: it is 1 character too long. Shorten the message or send it to fewer recipients.</source>
            <translation>Ce SMS ne tient pas dans une requête : il a 1 caractère de trop. Raccourcissez le message ou envoyez-le à moins de destinataires.</translation>
        </message>
        <message numerus="yes">
            <source>This SMS does not fit in one request: it is %n characters too long. Shorten the message or send it to fewer recipients.</source>
            <translation>
                <numerusform>Ce SMS ne tient pas dans une requête : il a %n caractère de trop. Raccourcissez le message ou envoyez-le à moins de destinataires.</numerusform>
                <numerusform>Ce SMS ne tient pas dans une requête : il a %n caractères de trop. Raccourcissez le message ou envoyez-le à moins de destinataires.</numerusform>
            </translation>
        </message>
        <message>
            <source>1 character left</source>
            <translation>1 caractère restant</translation>
        </message>
        <message numerus="yes">
            <source>%n characters left</source>
            <translation>
                <numerusform>%n caractère restant</numerusform>
                <numerusform>%n caractères restants</numerusform>
            </translation>
        </message>
        <message>
            <source>1 character too many</source>
            <translation>1 caractère de trop</translation>
        </message>
        <message numerus="yes">
            <source>%n characters too many</source>
            <translation>
                <numerusform>%n caractère de trop</numerusform>
                <numerusform>%n caractères de trop</numerusform>
            </translation>
        </message>
        <message>
            <source>Too many recipients for one SMS</source>
            <translation>Trop de destinataires pour un SMS</translation>
        </message>
        <message>
            <source>This SMS does not fit in one request: the recipients alone take all its room. Send it to fewer recipients.</source>
            <translation>Ce SMS ne tient pas dans une requête : les destinataires à eux seuls en prennent toute la place. Envoyez-le à moins de destinataires.</translation>
        </message>
    </context>
    <context>
        <name>ConnectionPanel</name>
        <message>
            <source>not known</source>
            <translation>inconnu</translation>
        </message>
        <message>
            <source>%1 ms</source>
            <translation>%1 ms</translation>
        </message>
        <message>
            <source>none</source>
            <translation>aucun</translation>
        </message>
        <message>
            <source>relay %1, TCP</source>
            <translation>relais %1, TCP</translation>
        </message>
        <message>
            <source>relay %1, UDP</source>
            <translation>relais %1, UDP</translation>
        </message>
        <message>
            <source>relay %1, UDP (test channel)</source>
            <translation>relais %1, UDP (canal de test)</translation>
        </message>
        <message>
            <source>channel %1</source>
            <translation>canal %1</translation>
        </message>
        <message>
            <source>%1 in %2</source>
            <translation>%1 en %2</translation>
        </message>
        <message>
            <source>running</source>
            <translation>en cours</translation>
        </message>
        <message>
            <source>no answer: voice goes over the registration channel</source>
            <translation>pas de réponse : la voix passe par le canal d'enregistrement</translation>
        </message>
        <message>
            <source>not started</source>
            <translation>pas commencé</translation>
        </message>
        <message>
            <source>offline</source>
            <translation>hors ligne</translation>
        </message>
        <message>
            <source>online</source>
            <translation>en ligne</translation>
        </message>
        <message>
            <source>signing in</source>
            <translation>connexion en cours</translation>
        </message>
        <message>
            <source>Connection</source>
            <translation>Connexion</translation>
        </message>
        <message>
            <source>Portal answer</source>
            <translation>Réponse du portail</translation>
        </message>
        <message>
            <source>Registration</source>
            <translation>Enregistrement</translation>
        </message>
        <message>
            <source>Media channel test</source>
            <translation>Test du canal de voix</translation>
        </message>
        <message>
            <source>Keep-alive period</source>
            <translation>Période de maintien</translation>
        </message>
        <message>
            <source>%1 s</source>
            <translation>%1 s</translation>
        </message>
        <message>
            <source>Last acknowledgement</source>
            <translation>Dernier accusé de réception</translation>
        </message>
        <message>
            <source>none yet</source>
            <translation>aucun pour le moment</translation>
        </message>
        <message>
            <source>%1 ago</source>
            <translation>il y a %1</translation>
        </message>
        <message>
            <source>Frames sent</source>
            <translation>Trames envoyées</translation>
        </message>
        <message>
            <source>Frames received</source>
            <translation>Trames reçues</translation>
        </message>
        <message>
            <source>Lost frames received</source>
            <translation>Trames perdues reçues</translation>
        </message>
        <message>
            <source>Receive queue</source>
            <translation>File de réception</translation>
        </message>
        <message>
            <source>%1 frames (%2 ms)</source>
            <translation>%1 trames (%2 ms)</translation>
        </message>
        <message>
            <source>Clock drift</source>
            <translation>Dérive de l'horloge</translation>
        </message>
        <message>
            <source>%1 ppm</source>
            <translation>%1 ppm</translation>
        </message>
        <message>
            <source>not known yet</source>
            <translation>encore inconnue</translation>
        </message>
        <message>
            <source>Frames dropped / stretched</source>
            <translation>Trames supprimées / allongées</translation>
        </message>
        <message>
            <source>Voice bundle</source>
            <translation>Paquet de voix</translation>
        </message>
        <message>
            <source>%1 bytes (%2 ms)</source>
            <translation>%1 octets (%2 ms)</translation>
        </message>
    </context>
    <context>
        <name>CorvaneSetting</name>
        <message>
            <source>Setting</source>
            <translation>Réglages</translation>
        </message>
        <message>
            <source>&amp;OpCode</source>
            <translation>Code &amp;opérateur</translation>
        </message>
        <message>
            <source>&amp;User Name</source>
            <translation>Nom d'&amp;utilisateur</translation>
        </message>
        <message>
            <source>&amp;Password</source>
            <translation>Mot de &amp;passe</translation>
        </message>
        <message>
            <source>&amp;CallerId</source>
            <translation>&amp;Identifiant d'appelant</translation>
        </message>
        <message>
            <source>&amp;Save</source>
            <translation>&amp;Enregistrer</translation>
        </message>
        <message>
            <source>&amp;Reset</source>
            <translation>&amp;Rétablir</translation>
        </message>
    </context>
    <context>
        <name>IncomingCallController</name>
        <message>
            <source>Incoming call</source>
            <translation>Appel entrant</translation>
        </message>
        <message>
            <source>Answer</source>
            <translation>Répondre</translation>
        </message>
        <message>
            <source>Reject</source>
            <translation>Refuser</translation>
        </message>
        <message>
            <source>Show</source>
            <translation>Afficher</translation>
        </message>
        <message>
            <source>Missed call</source>
            <translation>Appel manqué</translation>
        </message>
    </context>
    <context>
        <name>QGuiApplication</name>
        <message>
            <source>QT_LAYOUT_DIRECTION</source>
            <translation>LTR</translation>
        </message>
    </context>
    <context>
        <name>RecordModels</name>
        <message>
            <source>Name</source>
            <translation>Nom</translation>
        </message>
        <message>
            <source>Number</source>
            <translation>Numéro</translation>
        </message>
        <message>
            <source>Time</source>
            <translation>Heure</translation>
        </message>
        <message>
            <source>Duration</source>
            <translation>Durée</translation>
        </message>
        <message>
            <source>Cost</source>
            <translation>Coût</translation>
        </message>
    </context>
    <context>
        <name>ShownTexts</name>
        <message>
            <source>Uninitialized</source>
            <translation>Non initialisé</translation>
        </message>
        <message>
            <source>Initializing</source>
            <translation>Initialisation</translation>
        </message>
        <message>
            <source>Authenticating</source>
            <translation>Authentification</translation>
        </message>
        <message>
            <source>Connecting</source>
            <translation>Connexion</translation>
        </message>
        <message>
            <source>Internet error</source>
            <translation>Erreur Internet</translation>
        </message>
        <message>
            <source>Auth server not found</source>
            <translation>Serveur d'authentification introuvable</translation>
        </message>
        <message>
            <source>Operator code not set !</source>
            <translation>Code opérateur non défini !</translation>
        </message>
        <message>
            <source>Invalid Operator code</source>
            <translation>Code opérateur non valide</translation>
        </message>
        <message>
            <source>Account not complete\nChange account</source>
            <translation>Compte incomplet. Modifiez le compte</translation>
        </message>
        <message>
            <source>Operation cancelled</source>
            <translation>Opération annulée</translation>
        </message>
        <message>
            <source>VPN not found</source>
            <translation>VPN introuvable</translation>
        </message>
        <message>
            <source>Audio codec not supported</source>
            <translation>Codec audio non pris en charge</translation>
        </message>
        <message>
            <source>Audio server not found\nPlease re-install dialer</source>
            <translation>Serveur audio introuvable. Réinstallez le composeur</translation>
        </message>
        <message>
            <source>Registering</source>
            <translation>Enregistrement</translation>
        </message>
        <message>
            <source>Registered</source>
            <translation>Enregistré</translation>
        </message>
        <message>
            <source>Unregistered</source>
            <translation>Non enregistré</translation>
        </message>
        <message>
            <source>Calling</source>
            <translation>Appel en cours</translation>
        </message>
        <message>
            <source>Ringing</source>
            <translation>Sonnerie</translation>
        </message>
        <message>
            <source>Connected</source>
            <translation>Connecté</translation>
        </message>
        <message>
            <source>Call Progress</source>
            <translation>Progression de l'appel</translation>
        </message>
        <message>
            <source>Incoming Call</source>
            <translation>Appel entrant</translation>
        </message>
        <message>
            <source>Incoming Ringing</source>
            <translation>Appel entrant, sonnerie</translation>
        </message>
        <message>
            <source>Incoming Coneected</source>
            <translation>Appel entrant connecté</translation>
        </message>
        <message>
            <source>VPN Busy</source>
            <translation>VPN occupé</translation>
        </message>
        <message>
            <source>Call cancelled</source>
            <translation>Appel annulé</translation>
        </message>
        <message>
            <source>Call disconnected</source>
            <translation>Appel coupé</translation>
        </message>
        <message>
            <source>Incoming call</source>
            <translation>Appel entrant</translation>
        </message>
        <message>
            <source>Call ended</source>
            <translation>Appel terminé</translation>
        </message>
        <message>
            <source>Invalid username</source>
            <translation>Nom d'utilisateur non valide</translation>
        </message>
        <message>
            <source>Invalid username/pwd\nChange Settings</source>
            <translation>Utilisateur ou mot de passe non valide. Modifiez les réglages</translation>
        </message>
        <message>
            <source>Insufficient balance</source>
            <translation>Crédit insuffisant</translation>
        </message>
        <message>
            <source>Unknown error</source>
            <translation>Erreur inconnue</translation>
        </message>
        <message>
            <source>Keep alive Timeout</source>
            <translation>Délai de maintien dépassé</translation>
        </message>
        <message>
            <source>Media error</source>
            <translation>Erreur de voix</translation>
        </message>
        <message>
            <source>Forbidden 403</source>
            <translation>Interdit (403)</translation>
        </message>
        <message>
            <source>Callee not found</source>
            <translation>Correspondant introuvable</translation>
        </message>
        <message>
            <source>Service unavailable</source>
            <translation>Service indisponible</translation>
        </message>
        <message>
            <source>No reply from SIP Switch</source>
            <translation>Pas de réponse du commutateur SIP</translation>
        </message>
        <message>
            <source>SMS Sent</source>
            <translation>SMS envoyé</translation>
        </message>
        <message>
            <source>SMS not sent: sign in first</source>
            <translation>SMS non envoyé : connectez-vous d'abord</translation>
        </message>
        <message>
            <source>SMS not sent: no SMS service is set up</source>
            <translation>SMS non envoyé : aucun service SMS n'est configuré</translation>
        </message>
        <message>
            <source>SMS not sent: too many recipients for one message; send to fewer at a time</source>
            <translation>SMS non envoyé : trop de destinataires pour un message ; envoyez-le à moins à la fois</translation>
        </message>
        <message>
            <source>SMS not sent: no answer from the SMS service</source>
            <translation>SMS non envoyé : pas de réponse du service SMS</translation>
        </message>
        <message>
            <source>SMS not sent: the SMS service's answer did not say it was sent</source>
            <translation>SMS non envoyé : la réponse du service SMS ne dit pas qu'il a été envoyé</translation>
        </message>
        <message>
            <source>Request Queue overflowed</source>
            <translation>La file des requêtes a débordé</translation>
        </message>
        <message>
            <source>Error adding tcp socket</source>
            <translation>Erreur à l'ajout du socket TCP</translation>
        </message>
        <message>
            <source>Please complete all the information</source>
            <translation>Veuillez remplir tous les champs</translation>
        </message>
        <message>
            <source>There is no such contact</source>
            <translation>Ce contact n'existe pas</translation>
        </message>
        <message>
            <source>The name is too long: at most 15 letters of A–Z, fewer for other letters</source>
            <translation>Le nom est trop long : 15 lettres de A à Z au plus, moins pour les autres lettres</translation>
        </message>
        <message>
            <source>The number is too long: at most 15 digits or letters of A–Z, fewer for other characters</source>
            <translation>Le numéro est trop long : 15 chiffres ou lettres de A à Z au plus, moins pour les autres caractères</translation>
        </message>
        <message numerus="yes">
            <source>Reconnecting in %n s</source>
            <translation>
                <numerusform>Reconnexion dans %n s</numerusform>
                <numerusform>Reconnexion dans %n s</numerusform>
            </translation>
        </message>
        <message>
            <source>Duration %1</source>
            <translation>Durée %1</translation>
        </message>
        <message>
            <source>SMS not sent: the SMS service answered with error code %1</source>
            <translation>SMS non envoyé : le service SMS a répondu par le code d'erreur %1</translation>
        </message>
        <message numerus="yes">
            <source>SMS not sent: the text is too long. It may be %n characters long, where a character other than a letter, a digit or - . _ ~ counts three</source>
            <translation>
                <numerusform>SMS non envoyé : le texte est trop long. Il peut compter %n caractère, un caractère autre qu'une lettre, un chiffre ou - . _ ~ comptant pour trois</numerusform>
                <numerusform>SMS non envoyé : le texte est trop long. Il peut compter %n caractères, un caractère autre qu'une lettre, un chiffre ou - . _ ~ comptant pour trois</numerusform>
            </translation>
        </message>
        <message>
            <source>Balance : %1</source>
            <translation>Crédit : %1</translation>
        </message>
        <message>
            <source>The link holds a control character; it is not dialled</source>
            <translation>Le lien contient un caractère de contrôle ; il n'est pas composé</translation>
        </message>
        <message>
            <source>The link's number has %1 characters; at most %2 can be dialled</source>
            <translation>Le numéro du lien a %1 caractères ; %2 au plus peuvent être composés</translation>
        </message>
    </context>
    <context>
        <name>TrayPresence</name>
        <message>
            <source>&amp;Show</source>
            <translation>&amp;Afficher</translation>
        </message>
        <message>
            <source>Call &amp;log</source>
            <translation>&amp;Journal des appels</translation>
        </message>
        <message>
            <source>&amp;Reconnect</source>
            <translation>&amp;Reconnecter</translation>
        </message>
        <message>
            <source>E&amp;xit</source>
            <translation>&amp;Quitter</translation>
        </message>
    </context>
</TS>
